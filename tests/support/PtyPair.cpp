/*
 * Owns a raw pseudo-terminal pair: the master is opened by the constructor, the slave only by
 * holdSlave, and the destructor closes both. Tests write a device's bytes to the master and read
 * back from it what the port sent, with the Qt event loop running so the code under test keeps
 * working meanwhile. waitFor is the shared polling loop that waitUntilReadBySlave and the tests
 * build on. Small helpers for device links and per-thread CPU time read from /proc sit beside it.
 */
#include "tests/support/PtyPair.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

PtyPair::PtyPair() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // grantpt and unlockpt must both succeed before the slave path can be opened; any failure
    // throws.
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        throw std::runtime_error("no pseudo-terminal");
    slavePath_ = ptsname(master_);
    // The master echoes nothing back and translates nothing.
    termios tio{};
    tcgetattr(master_, &tio);
    // cfmakeraw clears echo, canonical mode and CR/NL translation, so bytes pass through unchanged
    // both ways.
    cfmakeraw(&tio);
    tcsetattr(master_, TCSANOW, &tio);
}

PtyPair::~PtyPair() {
    if (slave_ >= 0)
        ::close(slave_);
    closeMaster();
}

void PtyPair::holdSlave() {
    // O_NONBLOCK keeps the open from blocking; in this file the descriptor is only queried with
    // FIONREAD.
    slave_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (slave_ < 0)
        throw std::runtime_error("pty slave cannot be opened");
}

size_t PtyPair::unreadBySlave() const {
    int count = 0;
    if (::ioctl(slave_, FIONREAD, &count) != 0)
        throw std::runtime_error("FIONREAD on the pty slave failed");
    return static_cast<size_t>(count);
}

bool PtyPair::waitUntilReadBySlave(std::chrono::milliseconds timeout) const {
    constexpr auto kQuiet = std::chrono::milliseconds(200);
    QElapsedTimer sinceEmpty;
    return waitFor(
        [&] {
            // Any nonempty reading restarts the quiet period: e.g. empty at 0 ms, refilled at 50
            // ms, empty again at 60 ms, so success comes no sooner than 260 ms.
            if (unreadBySlave() != 0)
                sinceEmpty.invalidate();
            else if (!sinceEmpty.isValid())
                sinceEmpty.start();
            return sinceEmpty.isValid() && sinceEmpty.elapsed() >= kQuiet.count();
        },
        timeout);
}

void PtyPair::write(const std::string& bytes) const {
    size_t done = 0;
    while (done < bytes.size()) {
        // A short write only advances done; the loop writes the rest until every byte is out.
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n < 0)
            throw std::runtime_error("pty write failed");
        done += static_cast<size_t>(n);
    }
}

std::string PtyPair::readSent(size_t count, std::chrono::milliseconds timeout) const {
    std::string received;
    QElapsedTimer clock;
    clock.start();
    while (received.size() < count && clock.elapsed() < timeout.count()) {
        QCoreApplication::processEvents();  // the port paces what it sends on the loop's timer
        pollfd p{master_, POLLIN, 0};
        // Polls at most 10 ms per round so the event loop keeps turning; the result may hold fewer
        // than count bytes when the time runs out.
        if (poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN))
            continue;
        char buffer[256];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0)
            received.append(buffer, static_cast<size_t>(n));
    }
    return received;
}

void PtyPair::closeMaster() {
    if (master_ >= 0)
        ::close(master_);
    // Set to -1 so that a second call, such as the destructor's after a test's own, closes
    // nothing.
    master_ = -1;
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout.count())
            return false;
        // The condition is checked before any wait, so one already true returns at once; otherwise
        // events run for up to 5 ms and a 1 ms sleep follows each round.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

void linkDevice(const std::string& target, const std::string& link) {
    const std::string temporary = link + ".new";
    ::unlink(temporary.c_str());
    // The link is made under a temporary name and renamed over `link`, so a reader sees either the
    // old target or the new one; the unlink above clears a leftover temporary.
    if (::symlink(target.c_str(), temporary.c_str()) != 0 || ::rename(temporary.c_str(), link.c_str()) != 0)
        throw std::runtime_error("cannot link " + link);
}

double threadCpuMs(int threadId) {
    std::ifstream stat("/proc/self/task/" + std::to_string(threadId) + "/stat");
    std::string line;
    std::getline(stat, line);
    // Fields after the command name (which may hold blanks) start at ") ".
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    // The substring starts at field 3, so counting from 3 keeps the kernel's numbering, where
    // fields 14 and 15 are user and system time in clock ticks.
    for (int index = 3; fields >> field; ++index) {
        if (index == 14 || index == 15)
            ticks += std::stol(field);
        if (index == 15)
            break;
    }
    // Ticks become milliseconds by the tick rate: e.g. 25 ticks at 100 ticks per second give 250
    // ms.
    return 1000.0 * static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace testing_support
