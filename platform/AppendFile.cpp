/*
 * Each call opens or creates the file, takes a non-blocking exclusive flock, writes everything and
 * closes; closing also releases the lock.
 */
#include "platform/AppendFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

// Retries after EINTR and after short writes. It stops at a zero result or any other error and
// returns the count so far.
size_t writeAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    return done;
}

}  // namespace

AppendOutcome appendToFile(const std::string& path, std::string_view bytes) {
    struct stat info {};
    // The stat decides between opening without O_CREAT and creating, so the failure tells
    // CannotOpen from CannotCreate.
    const bool exists = !path.empty() && ::stat(path.c_str(), &info) == 0;
    const int fd = exists ? ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC)
                          : ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    const auto failed = exists ? AppendOutcome::Status::CannotOpen : AppendOutcome::Status::CannotCreate;
    if (fd < 0)
        return {failed, 0};
    // LOCK_NB makes a file locked elsewhere fail at once instead of waiting.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return {failed, 0};
    }
    AppendOutcome outcome;
    outcome.written = writeAll(fd, bytes);
    if (outcome.written < bytes.size())
        outcome.status = AppendOutcome::Status::WriteFailed;
    ::close(fd);  // also drops the lock
    return outcome;
}

}  // namespace platform
