#include "platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <memory>

namespace platform {
namespace {

// Closes the descriptor on every path.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now, reporting what close() says (a late write error on NFS).
    Status close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? Status() : Status::fromErrno();
    }

private:
    int fd_;
};

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a replacement writes: through a symbolic link, its target.
std::string replacementTarget(const std::string& path) {
    std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
    return resolved ? std::string(resolved.get()) : path;
}

// Temporary files are named ".<file>.marbelin-<pid>-<n>.tmp" beside the
// file, so that they are recognisably ours and tell which process made them.
constexpr std::string_view kTemporaryMark = ".marbelin-";
constexpr std::string_view kTemporaryEnd = ".tmp";

std::string temporaryPrefix(const std::string& path) {
    return "." + nameOf(path) + std::string(kTemporaryMark);
}

// Removes temporary files of `target` whose process no longer runs.
void removeStaleTemporaries(const std::string& target) {
    const std::string prefix = temporaryPrefix(target);
    struct CloseFolder {
        void operator()(DIR* folder) const { closedir(folder); }
    };
    const std::unique_ptr<DIR, CloseFolder> folder(opendir(folderOf(target).c_str()));
    if (!folder)
        return;
    while (const dirent* entry = readdir(folder.get())) {
        const std::string_view name(entry->d_name);
        if (!name.starts_with(prefix) || !name.ends_with(kTemporaryEnd))
            continue;
        const std::string_view rest = name.substr(prefix.size());
        pid_t pid = 0;
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
        if (error != std::errc() || *end != '-' || pid <= 0 || pid == getpid())
            continue;
        if (kill(pid, 0) != 0 && errno == ESRCH)
            unlinkat(dirfd(folder.get()), entry->d_name, 0);
    }
}

// A new file beside `target` that no other writer picks: the first number
// that no file of this process has taken (another thread may be saving the
// same file at this moment).
int createTemporaryBeside(const std::string& target, std::string& name) {
    const std::string prefix = folderOf(target) + "/" + temporaryPrefix(target) + std::to_string(getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix + std::to_string(attempt) + std::string(kTemporaryEnd);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// A read-only file would be replaced by the rename all the same, so its
// write permission is checked here, also for root.
bool mayReplace(const struct stat& existing, const std::string& path) {
    return (existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && access(path.c_str(), W_OK) == 0;
}

// The rename itself reaches the disk with the folder.
void syncFolder(const std::string& folder) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid())
        fsync(fd.get());
}

Status writeTemporary(int fd, std::string_view bytes, const struct stat* old) {
    if (old != nullptr && fchmod(fd, old->st_mode & 07777) != 0)
        return Status::fromErrno();
    const WriteProgress progress = writeAll(fd, bytes);
    if (!progress.status.ok())
        return progress.status;
    return fsync(fd) == 0 ? Status() : Status::fromErrno();
}

}  // namespace

Result<std::string> readWholeFile(const std::string& path) {
    // A FIFO must not hold the caller until some writer comes along.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid())
        return Status::fromErrno();
    std::string contents;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return contents;  // a FIFO or device with nothing more now
        if (n < 0)
            return Status::fromErrno();
        if (n == 0)
            return contents;
        contents.append(buffer, static_cast<size_t>(n));
    }
}

WriteProgress writeAll(int fd, std::string_view bytes) {
    WriteProgress progress;
    while (progress.written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + progress.written, bytes.size() - progress.written);
        if (n > 0) {
            progress.written += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            progress.status = n < 0 ? Status::fromErrno() : Status(ENOSPC);
            break;
        }
    }
    return progress;
}

Status replaceFile(const std::string& path, std::string_view bytes) {
    const std::string target = replacementTarget(path);
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT)
        return Status::fromErrno();
    if (exists && !mayReplace(existing, target))
        return Status(EACCES);
    removeStaleTemporaries(target);

    std::string temporary;
    FileDescriptor fd(createTemporaryBeside(target, temporary));
    if (!fd.valid())
        return Status::fromErrno();
    Status status = writeTemporary(fd.get(), bytes, exists ? &existing : nullptr);
    const Status closed = fd.close();
    if (status.ok())
        status = closed;
    if (status.ok() && ::rename(temporary.c_str(), target.c_str()) != 0)
        status = Status::fromErrno();
    if (!status.ok()) {
        ::unlink(temporary.c_str());
        return status;
    }
    syncFolder(folderOf(target));
    return {};
}

AppendFile::AppendFile() = default;

AppendFile::~AppendFile() {
    close();
}

void AppendFile::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

// Whether the open file is still the one under `path`: the watch reports a
// rename, a removal and the end of a link (a replacement ends the old
// file's last link), without a call when nothing happened.
bool AppendFile::stillCurrent(const std::string& path) {
    return fd_ >= 0 && path == path_ && !nameChanged();
}

// With the loop watching, a change has closed the file already.
bool AppendFile::nameChanged() {
    return !loopWatches_ && watch_->changed();
}

int AppendFile::watchNameFromLoop() {
    if (!watch_)
        watch_ = std::make_unique<FileWatch>();
    loopWatches_ = watch_->descriptor() >= 0;
    return watch_->descriptor();
}

void AppendFile::nameWatchReady() {
    if (watch_->changed())
        close();
}

AppendResult AppendFile::open(const std::string& path) {
    close();
    AppendResult result;
    // O_NONBLOCK changes nothing for a regular file; a FIFO without a reader
    // fails at once (ENXIO) instead of waiting for one. Only a missing file
    // is created.
    const int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC;
    result.failedStep = AppendResult::Step::Open;
    int opened = ::open(path.c_str(), flags);
    if (opened < 0 && errno == ENOENT) {
        result.failedStep = AppendResult::Step::Create;
        opened = ::open(path.c_str(), flags | O_CREAT, 0666);
    }
    if (opened < 0) {
        result.status = Status::fromErrno();
        return result;
    }
    fd_ = opened;
    path_ = path;
    struct stat opening {};
    fifo_ = fstat(fd_, &opening) == 0 && S_ISFIFO(opening.st_mode);
    if (!watch_)
        watch_ = std::make_unique<FileWatch>();
    watch_->removeAll();
    watch_->add(path, IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF);
    return result;
}

namespace {

// A FIFO whose reader went away answers a write with SIGPIPE, which would
// end the process: the signal is held back for the write and, if it came,
// taken without effect.
WriteProgress writeAllToFifo(int fd, std::string_view bytes) {
    sigset_t pipeSignal, previous, pending;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    sigpending(&pending);
    const bool pendingBefore = sigismember(&pending, SIGPIPE) == 1;
    const WriteProgress progress = writeAll(fd, bytes);
    if (progress.status.error() == EPIPE && !pendingBefore) {
        const timespec now{};
        sigtimedwait(&pipeSignal, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return progress;
}

}  // namespace

AppendResult AppendFile::write(std::string_view bytes) {
    AppendResult result;
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        result.failedStep = AppendResult::Step::Open;
        result.status = Status::fromErrno();
        return result;
    }
    const WriteProgress progress = fifo_ ? writeAllToFifo(fd_, bytes) : writeAll(fd_, bytes);
    flock(fd_, LOCK_UN);
    result.written = progress.written;
    result.status = progress.status;
    return result;
}

AppendResult AppendFile::append(const std::string& path, std::string_view bytes) {
    if (!stillCurrent(path)) {
        if (AppendResult opened = open(path); !opened.ok())
            return opened;
    }
    AppendResult result = write(bytes);
    if (result.status.error() != EPIPE)
        return result;
    // The FIFO's reader went away: wait for the next one, which may be
    // there already.
    AppendResult again = open(path);
    if (again.ok())
        again = write(bytes.substr(result.written));
    again.written += result.written;
    return again;
}

bool pathExists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

bool fileExists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

bool isFifo(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

bool isRegularFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool directoryExists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

Status createDirectory(const std::string& path) {
    return ::mkdir(path.c_str(), 0700) == 0 ? Status() : Status::fromErrno();
}

}  // namespace platform
