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

// Registers the device with the wait, edge-triggered: a wait ends when new
// bytes arrive, not merely because old ones are still unread. A handler that
// leaves bytes in the queue would otherwise be called again and again for
// the same bytes.
bool addToWait(int epollFd, int fd) {
    epoll_event event{};
    event.events = EPOLLIN | EPOLLET;
    event.data.fd = fd;
    return epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &event) == 0;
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
    releaseDevice(fd_);
    ::close(fd_);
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
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.fd = wakeFd_;
    if (epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &wake) != 0 || !addToWait(epollFd_, fd_))
        return Status::fromErrno();
    return {};
}

void SerialLine::updateModemWatch(uint32_t mask) {
    const bool wanted = (mask & kModemLineEvents) != 0;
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
    const Status applied = termios2::applyLineSettings(fd_, settings);
    if (applied.ok()) {
        std::lock_guard lock(settingsMutex_);
        settings_ = settings;
    }
    return applied;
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
        // A read that filled the buffer may have left bytes behind; one that
        // did not took all there was, and what comes later is a new edge.
        if (static_cast<size_t>(n) == count)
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
    const uint32_t previous = eventMask_.exchange(mask);
    // The wait must learn of a cancel, and of a change in what the modem
    // watch should do, which only the event thread starts and stops.
    if (mask == 0 || (previous & kModemLineEvents) != (mask & kModemLineEvents))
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
        events |= kBytesReceived;
    if (waiting >= kInputQueueSize * 8 / 10)
        events |= kInputNearlyFull;
    return events & mask;
}

SerialLine::WaitResult SerialLine::waitEvent(uint32_t& events) {
    events = 0;
    for (;;) {
        const uint32_t mask = eventMask_;
        if (mask == 0)
            return WaitResult::Cancelled;
        updateModemWatch(mask);
        // The last hand-over read some bytes but left others: they are not
        // new, so no edge will report them; report them now, or the tail of
        // a burst would wait for the device to send again.
        if (readSinceWait_.exchange(false)) {
            events = pendingEvents(mask);
            if (events & kBytesReceived)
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
        pollfd wake{wakeFd_, POLLIN, 0};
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
        termios2::applyLineSettings(fd, settings);  // the same line as before; a refusal leaves the device's own
        // dup2 swaps the device behind our descriptor number in one step, so
        // the main thread, which may be reading through that number right
        // now, sees the old device or the new one, never a closed number.
        dup2(fd, fd_);
        ::close(fd);
        addToWait(epollFd_, fd_);
        modemLinesUnsupported_ = false;  // the next wait starts the watch again if asked
        return true;
    }
}

}  // namespace platform
