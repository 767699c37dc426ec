#include "platform/SerialLine.h"

#include "platform/FileWatch.h"
#include "platform/SerialModemStatus.h"
#include "platform/SerialTermios.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace platform {
namespace {

// What each descriptor in the wait stands for.
enum WaitTag : uint32_t { kWakeTag = 1, kReturnTag };

int openDevice(const std::string& path) {
    return ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

// Raw, byte-exact reception: no translation of any byte, no echo, no signals,
// no flow control of either kind.
bool makeRaw(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return false;
    cfmakeraw(&tio);
    tio.c_iflag &= ~(IXOFF | IXANY | INPCK);
    tio.c_cflag &= ~CRTSCTS;
    tio.c_cflag |= CLOCAL | CREAD;
    // VMIN 0 would make an empty read return 0, which looks like end of file.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

// Takes the device for this process alone. flock is the only lock that root
// respects; TIOCEXCL also stops programs that take no locks at all (but not
// root). Both go when the device is closed; TIOCEXCL must be cleared by hand.
int claimDevice(int fd) {
    if (!isatty(fd))
        return ENOTTY;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? EBUSY : errno;
    ioctl(fd, TIOCEXCL);
    if (!makeRaw(fd)) {
        const int error = errno;
        ioctl(fd, TIOCNXCL);
        return error;
    }
    return 0;
}

void releaseDevice(int fd) {
    ioctl(fd, TIOCNXCL);
    flock(fd, LOCK_UN);
}

bool addToWait(int epollFd, int fd, WaitTag tag, uint32_t events) {
    epoll_event event{};
    event.events = events;
    event.data.u32 = tag;
    return epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &event) == 0;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Watches the deepest folder on the way to `path` that exists: whatever
// appears, goes or changes its permissions below it.
void watchNearestFolder(FileWatch& watch, std::string path) {
    constexpr uint32_t kFolderChanges =
        IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    for (;;) {
        path = folderOf(path);
        if (watch.add(path, kFolderChanges) || path == "/" || path == ".")
            return;
    }
}

// The link a device path usually is (udev's by-id names) and the device
// node it leads to may come back in either order, in folders that do not
// exist meanwhile; a node that exists but is busy is watched until it is
// let go.
void watchTowards(FileWatch& watch, const std::string& path) {
    watchNearestFolder(watch, path);
    char target[4096];
    const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    if (length > 0) {
        target[length] = '\0';
        const std::string resolved = target[0] == '/' ? target : folderOf(path) + "/" + target;
        watchNearestFolder(watch, resolved);
    }
    watch.add(path, IN_ATTRIB | IN_CLOSE);
}

}  // namespace

bool isValid(const LineSettings& s) {
    if (s.baudRate <= 0 || s.dataBits < 5 || s.dataBits > 8 || s.parity > Parity::Space)
        return false;
    switch (s.stopBits) {
    case StopBits::One:
        return true;
    case StopBits::OneAndHalf:
        return s.dataBits == 5;  // exists with five data bits only
    case StopBits::Two:
        return s.dataBits != 5;  // ...where two are impossible
    }
    return false;
}

Result<std::unique_ptr<SerialLine>> SerialLine::open(const std::string& path) {
    const int fd = openDevice(path);
    if (fd < 0)
        return Status::fromErrno();
    if (const int error = claimDevice(fd); error != 0) {
        ::close(fd);
        return Status(error);
    }
    std::unique_ptr<SerialLine> line(new SerialLine(path, fd));
    if (const Status watching = line->createControl(); !watching.ok())
        return watching;
    if (Result<LineSettings> settings = termios2::readLineSettings(fd); settings.ok())
        line->settings_ = settings.value();
    return line;
}

Result<std::unique_ptr<SerialLine>> SerialLine::openOrAwait(const std::string& path) {
    Result<std::unique_ptr<SerialLine>> opened = open(path);
    if (opened.ok() || (opened.error() != ENOENT && opened.error() != ENODEV && opened.error() != ENXIO))
        return opened;
    std::unique_ptr<SerialLine> line(new SerialLine(path, -1));
    if (const Status watching = line->createControl(); !watching.ok())
        return watching;
    // The stand-in under a number of the line's own, as after an unplug.
    line->fd_ = fcntl(line->standInFd_, F_DUPFD_CLOEXEC, 0);
    if (line->fd_ < 0)
        return Status::fromErrno();
    line->present_ = false;
    line->watchForReturn();
    line->tryReturn();
    return line;
}

SerialLine::SerialLine(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}

SerialLine::~SerialLine() {
    modemWatch_.reset();
    if (present_)
        releaseDevice(fd_);
    for (const int fd : {fd_, controlFd_, wakeFd_, standInFd_}) {
        if (fd >= 0)
            ::close(fd);
    }
}

Status SerialLine::createControl() {
    controlFd_ = epoll_create1(EPOLL_CLOEXEC);
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    standInFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (controlFd_ < 0 || wakeFd_ < 0 || standInFd_ < 0)
        return Status::fromErrno();
    if (!addToWait(controlFd_, wakeFd_, kWakeTag, EPOLLIN))
        return Status::fromErrno();
    return {};
}

void SerialLine::updateModemWatch() {
    const bool wanted = (eventMask_ & kModemLineEvents) != 0 && present();
    if (wanted && !modemWatch_ && !modemLinesUnsupported_) {
        modemWatch_ = ModemStatusWatch::start(fd_, wakeFd_);
        modemLinesUnsupported_ = !modemWatch_;
    } else if (!wanted && modemWatch_) {
        modemWatch_.reset();
    }
}

Result<LineSettings> SerialLine::readSettings() const {
    if (!present_)
        return Status(ENODEV);
    return termios2::readLineSettings(fd_);
}

Status SerialLine::applySettings(const LineSettings& settings) {
    if (!isValid(settings))
        return Status(EINVAL);
    if (!present_) {
        // The device is away: it gets these settings when it comes back.
        settings_ = settings;
        return {};
    }
    const Status applied = termios2::applyLineSettings(fd_, settings);
    if (applied.ok())
        settings_ = settings;
    return applied;
}

int SerialLine::systemQueue() const {
    if (!present_)
        return 0;
    int count = 0;
    return ioctl(fd_, FIONREAD, &count) == 0 ? count : -1;
}

int SerialLine::inQueue() const {
    const int waiting = systemQueue();
    return waiting < 0 ? -1 : static_cast<int>(buffered()) + waiting;
}

// A read ahead that did not fill its room found the system's queue empty;
// what came after it brings a wake-up of its own.
int SerialLine::inQueueAtEvent() const {
    return lastReadFilledRoom_ ? inQueue() : static_cast<int>(buffered());
}

int SerialLine::outQueue() const {
    if (!present_)
        return -1;
    int count = 0;
    return ioctl(fd_, TIOCOUTQ, &count) == 0 ? count : -1;
}

int SerialLine::read(char* buffer, size_t count) {
    if (count == 0)
        return 0;
    size_t n = std::min(count, buffered());
    std::memcpy(buffer, ahead_ + aheadBegin_, n);
    aheadBegin_ += n;
    if (n < count && present_) {
        // More asked for than was read ahead: what the system holds now.
        const ssize_t got = ::read(fd_, buffer + n, count - n);
        if (got > 0)
            n += static_cast<size_t>(got);
        else if (n == 0 && (got == 0 || (errno != EAGAIN && errno != EINTR)))
            return -1;  // an error, or end of file: the device has hung up
    } else if (n == 0 && !present_) {
        return -1;
    }
    // Bytes that a full read left here are no news to the system, so no
    // wake-up would report them, and the tail of a burst would wait for the
    // device to send again: the control descriptor reports them. What the
    // system still holds keeps the watch descriptor readable by itself.
    if (n == count && buffered() > 0 && !leftOver_) {
        leftOver_ = true;
        eventfd_write(wakeFd_, 1);
    }
    return static_cast<int>(n);
}

int SerialLine::write(const char* bytes, size_t count) {
    if (!present_)
        return -1;
    const ssize_t n = ::write(fd_, bytes, count);
    if (n >= 0)
        return static_cast<int>(n);
    return errno == EAGAIN || errno == EINTR ? 0 : -1;
}

void SerialLine::setEventMask(uint32_t mask) {
    eventMask_ = mask;
    updateModemWatch();
}

uint32_t SerialLine::queueEvents() const {
    uint32_t events = kBytesReceived;
    if ((eventMask_ & kInputNearlyFull) && inQueue() >= kInputQueueSize * 8 / 10)
        events |= kInputNearlyFull;
    return events;
}

// Takes what the system holds into the room left, in one read; the bytes
// are news. Unread bytes move to the front first.
uint32_t SerialLine::readAhead() {
    if (!present_)
        return 0;
    if (aheadBegin_ > 0) {
        std::memmove(ahead_, ahead_ + aheadBegin_, buffered());
        aheadEnd_ -= aheadBegin_;
        aheadBegin_ = 0;
    }
    const size_t room = sizeof ahead_ - aheadEnd_;
    if (room == 0)
        return 0;  // bufferFull(): nothing is taken until a read makes room
    const ssize_t n = ::read(fd_, ahead_ + aheadEnd_, room);
    if (n > 0) {
        aheadEnd_ += static_cast<size_t>(n);
        lastReadFilledRoom_ = static_cast<size_t>(n) == room;
        return queueEvents();
    }
    lastReadFilledRoom_ = false;
    if (n == 0 || (errno != EAGAIN && errno != EINTR))
        deviceRemoved();  // the device hung up (unplugged, its other side gone)
    return 0;
}

uint32_t SerialLine::takeEvents() {
    return readAhead() & eventMask_;
}

uint32_t SerialLine::takeControlEvents() {
    epoll_event ready[2];
    int count = 0;
    do {
        count = epoll_wait(controlFd_, ready, 2, 0);
    } while (count < 0 && errno == EINTR);
    uint32_t events = 0;
    for (int i = 0; i < count; ++i) {
        if (ready[i].data.u32 == kWakeTag) {
            eventfd_t ignored = 0;
            eventfd_read(wakeFd_, &ignored);
            if (modemWatch_)
                events |= modemWatch_->takeEvents();
            if (std::exchange(leftOver_, false) && buffered() > 0)
                events |= kBytesReceived;
        } else if (returnWatch_ && returnWatch_->changed()) {
            tryReturn();
        }
    }
    return events & eventMask_;
}

void SerialLine::deviceRemoved() {
    modemWatch_.reset();
    // The dead device keeps our lock until it is closed; let the new one
    // be claimed even when the same node comes back. The stand-in takes its
    // number and closes it.
    releaseDevice(fd_);
    dup3(standInFd_, fd_, O_CLOEXEC);
    present_ = false;
    watchForReturn();
    tryReturn();
}

void SerialLine::watchForReturn() {
    returnWatch_ = std::make_unique<FileWatch>();
}

// The watch is armed before each attempt, so that whatever happens after a
// failed attempt is reported. (Arming may turn it into a timer under the
// same number, which the wait must learn of anew.)
void SerialLine::tryReturn() {
    watchTowards(*returnWatch_, path_);
    addToWait(controlFd_, returnWatch_->descriptor(), kReturnTag, EPOLLIN);  // EEXIST when it is there already
    const int fd = openDevice(path_);
    if (fd < 0)
        return;
    if (claimDevice(fd) != 0) {
        ::close(fd);
        return;
    }
    termios2::applyLineSettings(fd, settings_);  // the same line as before; a refusal leaves the device's own
    // Under the old number, which the event loop watches; bytes that came
    // already keep it readable.
    dup3(fd, fd_, O_CLOEXEC);
    ::close(fd);
    present_ = true;
    epoll_ctl(controlFd_, EPOLL_CTL_DEL, returnWatch_->descriptor(), nullptr);
    returnWatch_.reset();
    modemLinesUnsupported_ = false;
    updateModemWatch();
}

}  // namespace platform
