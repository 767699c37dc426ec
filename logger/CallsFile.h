// The calls file: every received byte is appended to it, and so is every
// typed command.
#pragma once

#include "platform/Files.h"

#include <cstddef>
#include <string>
#include <string_view>

// Where received lines and typed commands are appended. One of the calls
// window's globals; it lives here because the calls file needs it without
// any window.
extern std::string CallsFileName;

// The one mapping from a failed append to the error the user sees: "Datei
// %s kann nicht geöffnet werden" / "... erstellt werden" / "...
// geschrieben werden".
[[noreturn]] void RaiseAppendFailure(const platform::AppendResult& result, const std::string& fileName);

// Appends to the calls file named by CallsFileName. Bytes that cannot be
// written are kept, in order, and go first into the next append that
// succeeds, so nothing received is lost while the program runs.
class TCallsFile {
public:
    // Raises the append error for the first failure of a streak only: the
    // user hears of a failing file once, not once per received chunk. The
    // next append that succeeds ends the streak.
    void AppendToCallsFile(std::string_view bytes);
    // Tries once more to write what waits, with the same reporting.
    void Flush();

    // Bytes still waiting for the file.
    size_t backlog() const { return backlog_.size(); }

private:
    std::string backlog_;
    bool failing_ = false;
};
