/*
 * Checks the command against the port's send limit and checks that the file exists, then appends
 * it with CR LF behind any held-back bytes.
 */
#include "logger/CallsCommand.h"

#include "logger/CallsFile.h"
#include "platform/Files.h"
#include "rtl/Errors.h"
#include "serial/uComPort.h"

void RecordCommand(TCallsFile& callsFile, const std::string& command) {
    if (command.size() > tComPort::kMaxSendLength)
        throw ECommandTooLong(tComPort::kMaxSendLength);
    const std::string& fileName = callsFile.FileName();
    if (!platform::pathExists(fileName))
        throw EFileNotFound();
    callsFile.Flush();  // what waits goes first
    // Bytes still waiting mean the file refused them, so the command is dropped rather than
    // written ahead of them.
    if (callsFile.backlog() != 0)
        throw EFOpenError(fileName);
    const platform::AppendResult result = callsFile.Append(command + "\r\n");
    if (!result.ok())
        RaiseAppendFailure(result, fileName);
}
