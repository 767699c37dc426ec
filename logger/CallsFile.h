// The calls file: every received byte is appended to it, and so is every
// typed command.
#pragma once

#include "platform/Files.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

// The one mapping from a failed append to the error the user sees: "Datei
// %s kann nicht geöffnet werden" / "... erstellt werden" / "...
// geschrieben werden".
[[noreturn]] void RaiseAppendFailure(const platform::AppendResult& result, const std::string& fileName);

// Appends to the calls file. Bytes that cannot be written are kept, in
// order, and go first into the next append that succeeds, so nothing
// received is lost while the program runs. The file stays open between
// appends (see platform::AppendFile).
class TCallsFile {
public:
    TCallsFile() = default;
    explicit TCallsFile(std::string fileName) : fileName_(std::move(fileName)) {}

    const std::string& FileName() const { return fileName_; }
    // The next appends go to `fileName` (the calls window may choose another
    // file); what waits for the file goes there too.
    void SetFileName(const std::string& fileName) { fileName_ = fileName; }

    // Raises the append error for the first failure of a streak only: the
    // user hears of a failing file once, not once per received chunk. The
    // next append that succeeds ends the streak.
    void AppendToCallsFile(std::string_view bytes);
    // Tries once more to write what waits, with the same reporting.
    void Flush();
    // Appends `bytes` at once: nothing is kept, and the caller reports.
    platform::AppendResult Append(std::string_view bytes);

    // Bytes still waiting for the file.
    size_t backlog() const { return backlog_.size(); }

    // The file's name is watched by the event loop (see
    // platform::AppendFile::watchNameFromLoop).
    int WatchNameFromLoop() { return file_.watchNameFromLoop(); }
    void NameWatchReady() { file_.nameWatchReady(); }

private:
    std::string fileName_;
    platform::AppendFile file_;
    std::string backlog_;
    bool failing_ = false;
};
