#include "platform/SerialLine.h"

#include "platform/SerialModemStatus.h"
#include "platform/SerialTermios.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

// How often a removed device's path is tried again. Device nodes come back
// under folders that may not exist meanwhile (udev's by-id links), so
// watching the file system would miss some; five attempts a second cost
// nothing measurable and a cancelled wait still ends at once.
constexpr int kReopenRetryMs = 200;

int openDevice(const std::string& path) {
    return ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

// Raw, byte-exact reception: no translation of any byte, no echo, no signals,
// no flow control of either kind.
bool makeRaw(int fd) {
    termios tio {};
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

// Refuses what a UART cannot do, as the device driver of a real port would.
bool isValid(const LineSettings& s) {
    if (s.baudRate <= 0 || s.byteSize < 5 || s.byteSize > 8 || s.parity > 4)
        return false;
    if (s.stopBits == 1)  // one and a half exist with five data bits only
        return s.byteSize == 5;
    if (s.stopBits == 2)  // ...where two are impossible
        return s.byteSize != 5;
    return s.stopBits == 0;
}

}  // namespace

std::unique_ptr<SerialLine> SerialLine::open(const std::string& path, int& error) {
    const int fd = openDevice(path);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    error = claimDevice(fd);
    if (error != 0) {
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<SerialLine> line(new SerialLine(path, fd));
    if (!line->watchDevice()) {
        error = errno;
        return nullptr;
    }
    termios2::readLineSettings(fd, line->settings_);
    return line;
}

SerialLine::SerialLine(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}

SerialLine::~SerialLine() {
    modemWatch_.reset();
    releaseDevice(fd_);
    ::close(fd_);
    if (epollFd_ >= 0)
        ::close(epollFd_);
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

bool SerialLine::watchDevice() {
    epollFd_ = epoll_create1(EPOLL_CLOEXEC);
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (epollFd_ < 0 || wakeFd_ < 0)
        return false;
    epoll_event wake {};
    wake.events = EPOLLIN;
    wake.data.fd = wakeFd_;
    // Edge-triggered: a wait ends when new bytes arrive, not merely because
    // old ones are still unread. A handler that leaves bytes in the queue
    // would otherwise be called again and again for the same bytes.
    epoll_event device {};
    device.events = EPOLLIN | EPOLLET;
    device.data.fd = fd_;
    if (epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &wake) != 0 ||
        epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd_, &device) != 0)
        return false;
    modemWatch_ = ModemStatusWatch::start(fd_, wakeFd_);
    return true;
}

bool SerialLine::readSettings(LineSettings& out) const {
    return termios2::readLineSettings(fd_, out);
}

int SerialLine::applySettings(const LineSettings& settings) {
    if (!isValid(settings))
        return EINVAL;
    const int error = termios2::applyLineSettings(fd_, settings);
    if (error == 0) {
        std::lock_guard lock(settingsMutex_);
        settings_ = settings;
    }
    return error;
}

int SerialLine::inQueue() const {
    int count = 0;
    return ioctl(fd_, FIONREAD, &count) == 0 ? count : -1;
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
        readSinceWait_ = true;
        return static_cast<int>(n);
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return 0;
    return -1;  // an error, or end of file: the device has hung up
}

bool SerialLine::transmitChar(char c) {
    return ::write(fd_, &c, 1) == 1;
}

void SerialLine::setEventMask(uint32_t mask) {
    eventMask_ = mask;
    if (mask == 0)
        eventfd_write(wakeFd_, 1);
}

bool SerialLine::consumeWakeup() {
    eventfd_t count = 0;
    eventfd_read(wakeFd_, &count);
    return eventMask_ == 0;
}

uint32_t SerialLine::pendingEvents(uint32_t mask) const {
    const int waiting = inQueue();
    uint32_t events = 0;
    if (waiting > 0)
        events |= EV_RXCHAR;
    if (waiting >= kInputQueueSize * 8 / 10)
        events |= EV_RX80FULL;
    return events & mask;
}

SerialLine::WaitResult SerialLine::waitEvent(uint32_t& events) {
    events = 0;
    for (;;) {
        const uint32_t mask = eventMask_;
        if (mask == 0)
            return WaitResult::Cancelled;
        // The last hand-over read some bytes but left others: they are not
        // new, so no edge will report them; report them now, or the tail of
        // a burst would wait for the device to send again.
        if (readSinceWait_.exchange(false)) {
            events = pendingEvents(mask);
            if (events & EV_RXCHAR)
                return WaitResult::Events;
        }
        epoll_event ready[2];
        const int count = epoll_wait(epollFd_, ready, 2, -1);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return WaitResult::Removed;
        }
        bool hungUp = false;
        for (int i = 0; i < count; ++i) {
            if (ready[i].data.fd == wakeFd_) {
                if (consumeWakeup())
                    return WaitResult::Cancelled;
                if (modemWatch_)
                    events |= modemWatch_->takeEvents();
            } else if (ready[i].events & (EPOLLHUP | EPOLLERR)) {
                hungUp = true;
            } else {
                events |= pendingEvents(mask);
            }
        }
        if (hungUp)
            return WaitResult::Removed;
        events &= mask;
        if (events != 0)
            return WaitResult::Events;
    }
}

bool SerialLine::awaitReturn() {
    // The dead device keeps our lock until it is replaced; let the new one
    // be claimed even when the same node comes back.
    releaseDevice(fd_);
    epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd_, nullptr);
    modemWatch_.reset();
    for (;;) {
        pollfd wake {wakeFd_, POLLIN, 0};
        if (poll(&wake, 1, kReopenRetryMs) > 0 && consumeWakeup())
            return false;
        const int fd = openDevice(path_);
        if (fd < 0)
            continue;
        if (claimDevice(fd) != 0) {
            ::close(fd);
            continue;
        }
        LineSettings settings;
        {
            std::lock_guard lock(settingsMutex_);
            settings = settings_;
        }
        termios2::applyLineSettings(fd, settings);
        // dup2 swaps the device behind our descriptor number in one step, so
        // the main thread, which may be reading through that number right
        // now, sees the old device or the new one, never a closed number.
        dup2(fd, fd_);
        ::close(fd);
        epoll_event device {};
        device.events = EPOLLIN | EPOLLET;
        device.data.fd = fd_;
        epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd_, &device);
        modemWatch_ = ModemStatusWatch::start(fd_, wakeFd_);
        return true;
    }
}

}  // namespace platform
