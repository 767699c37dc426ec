/*
 * Appends a command to the calls file, after checking that the command is not too long and that
 * the file exists. Lines still waiting are written first. Any failure is thrown as an exception,
 * never returned.
 */
#include "calls/CallsCommand.h"

#include "calls/MemoFrm.h"
#include "platform/AppendFile.h"
#include "platform/Environment.h"
#include "platform/Errors.h"
#include "serial/uComPort.h"
#include "shell/ReceivedData.h"


void RecordCommand(TCallsFile& callsFile, const std::string& command) {
    if (command.size() > tComPort::kMaxSendLength)
        throw ECommandTooLong(tComPort::kMaxSendLength);
    if (!platform::pathExists(CallsFileName))
        throw EFileNotFound();
    callsFile.AppendToCallsFile({});  // what waits goes first
    // A backlog left after the flush means the waiting lines could not be written, so the command
    // is not appended ahead of them.
    if (callsFile.backlog() != 0)
        throw EFOpenError(CallsFileName);
    const platform::AppendOutcome outcome = platform::appendToFile(CallsFileName, command + "\r\n");
    switch (outcome.status) {
    case platform::AppendOutcome::Status::Written:
        return;
    case platform::AppendOutcome::Status::WriteFailed:
        throw EWriteError(CallsFileName);
    default:
        throw EFOpenError(CallsFileName);
    }
}
