// Files: reading one whole, writing all of a buffer, replacing one as a
// whole, appending to one under a lock, and asking what a name stands for.
// Each job has exactly one implementation here; the rest of the program
// goes through these.
#pragma once

#include "platform/FileWatch.h"
#include "platform/Result.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// The file's bytes; what a FIFO or device holds right now, never waiting.
Result<std::string> readWholeFile(const std::string& path);

// Writes `bytes` to `fd`, going on after interruptions and partial writes.
// Stops at the first failure (a full disk, a full pipe that does not block,
// a reader that went away) and says how far it got.
struct WriteProgress {
    size_t written = 0;
    Status status;
};
WriteProgress writeAll(int fd, std::string_view bytes);

// Replaces the file at `path` by `bytes` as a whole: a temporary file beside
// it is written, flushed to the disk and renamed over it, so that a crash or
// a full disk leaves the old file or the new one, never a mixture. Through a
// symbolic link the link's target is replaced and the link survives. The new
// file keeps the old one's permissions; a file without write permission is
// refused (EACCES), also for root. Temporary files left behind by a killed
// process for the same file are removed on the way.
Status replaceFile(const std::string& path, std::string_view bytes);

// What an append did.
struct AppendResult {
    enum class Step { Open, Create, Write };
    size_t written = 0;  // bytes that reached the file, also after a failure
    Step failedStep = Step::Write;
    Status status;
    bool ok() const { return status.ok(); }
};

// Appends to a file again and again. The file is created when it does not
// exist, and kept open between appends; it is followed when it is renamed,
// replaced or removed (log rotation, an editor's save): the next append
// goes to the file that has the name then. Nothing blocks: a FIFO without a
// reader cannot be opened, a full one takes what fits, and a FIFO whose
// reader went away is waited for anew. The file is locked exclusively while
// it is written; a file another program holds locked counts as one that
// cannot be opened.
class AppendFile {
public:
    AppendFile();
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    AppendResult append(const std::string& path, std::string_view bytes);
    // Lets go of the file; the next append opens it again.
    void close();

    // Hands the watch on the file's name to the caller's event loop, which
    // calls nameWatchReady() whenever the returned descriptor is readable;
    // appends then stop asking the watch themselves, one system call less
    // each, and a file that lost its name is let go as soon as the loop
    // hears of it (a rotated file's space is not held until the next
    // append). -1 (and appends go on asking) when there is no watch to hand.
    int watchNameFromLoop();
    void nameWatchReady();

private:
    bool stillCurrent(const std::string& path);
    bool nameChanged();
    AppendResult open(const std::string& path);
    AppendResult write(std::string_view bytes);

    int fd_ = -1;
    std::string path_;  // the name fd_ was opened under
    bool fifo_ = false;
    std::unique_ptr<FileWatch> watch_;
    bool loopWatches_ = false;
};

// Anything at all under that name (a file, a folder, a device).
bool pathExists(const std::string& path);
bool fileExists(const std::string& path);
bool directoryExists(const std::string& path);
bool isFifo(const std::string& path);
// A plain file (also through a link), no FIFO, folder or device.
bool isRegularFile(const std::string& path);

// Creates one folder level, private to the user.
Status createDirectory(const std::string& path);

}  // namespace platform
