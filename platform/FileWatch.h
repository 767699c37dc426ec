// Tells that something happened to files or folders, without asking the
// file system again and again: one inotify instance, read without waiting.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

class FileWatch {
public:
    FileWatch();
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // Readable when something was reported. When the system has no watch
    // to give (its limit of inotify instances or watches reached), a change
    // is reported once a second instead, so that the caller looks for
    // itself now and then rather than never.
    int descriptor() const { return fd_; }

    // Watches `path` for the inotify events of `mask`. Watching the same
    // path again only changes its mask. A path that does not exist is not
    // watched (false).
    bool add(const std::string& path, uint32_t mask);
    // Stops watching everything added so far; the descriptor stays.
    void removeAll();

    // Takes everything reported so far: true when anything was (the notes
    // of removed watches do not count).
    bool changed();

private:
    void fallBackToTicks();

    int fd_ = -1;
    bool ticking_ = false;  // fd_ is a timer, not an inotify instance
};

}  // namespace platform
