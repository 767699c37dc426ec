// A typed command's way into the calls file.
#pragma once

#include <string>

class TCallsFile;

// Appends `command` and CR LF to the calls file of `callsFile`,
// behind any received bytes that `callsFile` still holds back, so a command
// never overtakes what came in before it. Unlike received data a command
// never creates the file and is never held back for later: when the file
// cannot take it now, it is dropped (only a write cut short by a full disk
// leaves part of it). Throws ECommandTooLong (longer than the port sends),
// EFileNotFound, or the append errors of the calls file.
void RecordCommand(TCallsFile& callsFile, const std::string& command);
