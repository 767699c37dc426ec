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

namespace platform {
namespace {

// What each descriptor in the wait stands for.
enum WaitTag : uint32_t { kDeviceTag = 1, kWakeTag, kReturnTag };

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

// The device is watched edge-triggered: it is reported when new bytes
// arrive, not merely because old ones are still unread. A handler that
// leaves bytes in the queue would otherwise be called again and again for
// the same bytes.
constexpr uint32_t kDeviceWait = EPOLLIN | EPOLLET;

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
    if (const Status watching = line->watchDevice(); !watching.ok())
        return watching;
    if (Result<LineSettings> settings = termios2::readLineSettings(fd); settings.ok())
        line->settings_ = settings.value();
    return line;
}

SerialLine::SerialLine(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}

SerialLine::~SerialLine() {
    modemWatch_.reset();
    if (fd_ >= 0) {
        releaseDevice(fd_);
        ::close(fd_);
    }
    if (epollFd_ >= 0)
        ::close(epollFd_);
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

Status SerialLine::watchDevice() {
    epollFd_ = epoll_create1(EPOLL_CLOEXEC);
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (epollFd_ < 0 || wakeFd_ < 0)
        return Status::fromErrno();
    if (!addToWait(epollFd_, wakeFd_, kWakeTag, EPOLLIN) || !addToWait(epollFd_, fd_, kDeviceTag, kDeviceWait))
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
    return termios2::readLineSettings(fd_);
}

Status SerialLine::applySettings(const LineSettings& settings) {
    if (!isValid(settings))
        return Status(EINVAL);
    if (fd_ < 0) {
        // The device is away: it gets these settings when it comes back.
        settings_ = settings;
        return {};
    }
    const Status applied = termios2::applyLineSettings(fd_, settings);
    if (applied.ok())
        settings_ = settings;
    return applied;
}

int SerialLine::inQueue() const {
    int count = 0;
    knownWaiting_ = ioctl(fd_, FIONREAD, &count) == 0 ? count : -1;
    return knownWaiting_;
}

int SerialLine::outQueue() const {
    int count = 0;
    return ioctl(fd_, TIOCOUTQ, &count) == 0 ? count : -1;
}

int SerialLine::read(char* buffer, size_t count) {
    if (count == 0)
        return 0;
    const ssize_t n = ::read(fd_, buffer, count);
    if (n > 0) {
        // A read that filled the buffer may have left bytes behind. They are
        // not new, so no edge would report them, and the tail of a burst
        // would wait for the device to send again: asking for the device
        // once more reports it at once if anything is still waiting. Not
        // needed when the read took all that was counted for this event;
        // what came later brought an edge of its own.
        const bool mayHaveLeftSome = knownWaiting_ < 0 || knownWaiting_ > n;
        if (static_cast<size_t>(n) == count && mayHaveLeftSome)
            rearmDevice();
        if (knownWaiting_ >= 0)
            knownWaiting_ = std::max(knownWaiting_ - static_cast<int>(n), 0);
        return static_cast<int>(n);
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return 0;
    return -1;  // an error, or end of file: the device has hung up
}

void SerialLine::rearmDevice() {
    epoll_event event{};
    event.events = kDeviceWait;
    event.data.u32 = kDeviceTag;
    epoll_ctl(epollFd_, EPOLL_CTL_MOD, fd_, &event);
}

int SerialLine::write(const char* bytes, size_t count) {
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

uint32_t SerialLine::takeEvents() {
    knownWaiting_ = -1;
    epoll_event ready[3];
    int count = 0;
    do {
        count = epoll_wait(epollFd_, ready, 3, 0);
    } while (count < 0 && errno == EINTR);
    uint32_t events = 0;
    for (int i = 0; i < count; ++i) {
        switch (ready[i].data.u32) {
        case kWakeTag: {
            eventfd_t ignored = 0;
            eventfd_read(wakeFd_, &ignored);
            if (modemWatch_)
                events |= modemWatch_->takeEvents();
            break;
        }
        case kDeviceTag:
            if (ready[i].events & (EPOLLHUP | EPOLLERR)) {
                deviceRemoved();
                return 0;
            }
            events |= queueEvents();
            break;
        case kReturnTag:
            if (returnWatch_->changed())
                tryReturn();
            break;
        }
    }
    return events & eventMask_;
}

void SerialLine::deviceRemoved() {
    modemWatch_.reset();
    // The dead device keeps our lock until it is closed; let the new one
    // be claimed even when the same node comes back.
    epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd_, nullptr);
    releaseDevice(fd_);
    ::close(fd_);
    fd_ = -1;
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
    addToWait(epollFd_, returnWatch_->descriptor(), kReturnTag, EPOLLIN);  // EEXIST when it is there already
    const int fd = openDevice(path_);
    if (fd < 0)
        return;
    if (claimDevice(fd) != 0) {
        ::close(fd);
        return;
    }
    termios2::applyLineSettings(fd, settings_);  // the same line as before; a refusal leaves the device's own
    fd_ = fd;
    epoll_ctl(epollFd_, EPOLL_CTL_DEL, returnWatch_->descriptor(), nullptr);
    returnWatch_.reset();
    // Bytes that came already are reported by the registration itself.
    addToWait(epollFd_, fd_, kDeviceTag, kDeviceWait);
    modemLinesUnsupported_ = false;
    updateModemWatch();
}

}  // namespace platform
