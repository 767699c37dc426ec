#include "logger/CallsCommand.h"

#include "logger/CallsFile.h"
#include "platform/Files.h"
#include "rtl/Errors.h"
#include "serial/uComPort.h"

void RecordCommand(TCallsFile& callsFile, const std::string& command) {
    if (command.size() > tComPort::kMaxSendLength)
        throw ECommandTooLong(tComPort::kMaxSendLength);
    if (!platform::pathExists(CallsFileName))
        throw EFileNotFound();
    callsFile.Flush();  // what waits goes first
    if (callsFile.backlog() != 0)
        throw EFOpenError(CallsFileName);
    const platform::AppendResult result = platform::appendToFile(CallsFileName, command + "\r\n");
    if (!result.ok())
        RaiseAppendFailure(result, CallsFileName);
}
