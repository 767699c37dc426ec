// The serial line layer on pseudo-terminals: what it refuses, what it locks.
#include "platform/SerialLine.h"
#include "platform/SerialTermios.h"

#include "tests/support/PtyPair.h"
#include "tests/support/TtyWitness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

using platform::LineSettings;
using platform::Parity;
using platform::SerialLine;
using platform::StopBits;
using testing_support::PtyPair;

namespace {

// A pseudo-terminal forces 8 data bits and no parity whatever is asked, so
// the frame is checked where the settings become termios flags.
TEST(SerialTermios, FrameFlagsFollowTheLineSettings) {
    struct Case {
        LineSettings settings;
        tcflag_t expected;
    };
    const Case cases[] = {
        {{9600, 8, Parity::None, StopBits::One}, CS8},
        {{9600, 7, Parity::Even, StopBits::One}, CS7 | PARENB},
        {{9600, 7, Parity::Odd, StopBits::Two}, CS7 | PARENB | PARODD | CSTOPB},
        {{9600, 6, Parity::Mark, StopBits::One}, CS6 | PARENB | PARODD | CMSPAR},
        {{9600, 8, Parity::Space, StopBits::Two}, CS8 | PARENB | CMSPAR | CSTOPB},
        {{9600, 5, Parity::None, StopBits::OneAndHalf}, CS5 | CSTOPB},
    };
    EXPECT_EQ(platform::termios2::frameFlagMask(), tcflag_t{CSIZE | CSTOPB | PARENB | PARODD | CMSPAR});
    for (const Case& c : cases)
        EXPECT_EQ(platform::termios2::frameFlags(c.settings), c.expected)
            << c.settings.dataBits << " data bits, parity " << int(c.settings.parity) << ", stop "
            << int(c.settings.stopBits);
}

TEST(SerialLine, RefusesWhatAUartCannotDoAndKeepsTheOldSettings) {
    PtyPair pty;
    auto opened = SerialLine::open(pty.slavePath());
    ASSERT_TRUE(opened.ok()) << opened.status().text();
    auto& line = opened.value();
    ASSERT_TRUE(line->applySettings({9600, 8, Parity::None, StopBits::One}).ok());

    struct Case {
        const char* what;
        LineSettings settings;
        int expected;
    };
    const std::vector<Case> cases = {
        {"9 data bits", {19200, 9, Parity::None, StopBits::One}, EINVAL},
        {"4 data bits", {19200, 4, Parity::None, StopBits::One}, EINVAL},
        {"1.5 stop bits with 8 data bits", {19200, 8, Parity::None, StopBits::OneAndHalf}, EINVAL},
        {"2 stop bits with 5 data bits", {19200, 5, Parity::None, StopBits::Two}, EINVAL},
        {"rate 0", {0, 8, Parity::None, StopBits::One}, EINVAL},
        {"negative rate", {-300, 8, Parity::None, StopBits::One}, EINVAL},
        {"1.5 stop bits with 5 data bits", {1200, 5, Parity::None, StopBits::OneAndHalf}, 0},
        {"mark parity", {56000, 7, Parity::Mark, StopBits::One}, 0},
        {"space parity, two stop bits", {128000, 7, Parity::Space, StopBits::Two}, 0},
    };
    for (const Case& c : cases) {
        const unsigned before = testing_support::observeLine(pty.master()).baud;
        EXPECT_EQ(line->applySettings(c.settings).error(), c.expected) << c.what;
        const testing_support::ObservedLine after = testing_support::observeLine(pty.master());
        const unsigned expected = c.expected == 0 ? static_cast<unsigned>(c.settings.baudRate) : before;
        EXPECT_EQ(after.baud, expected) << c.what;
        EXPECT_EQ(after.inputBaud, expected) << c.what << ": the line receives at the rate it sends";
    }
}

TEST(SerialLine, HoldsTheDeviceExclusivelyUntilClosed) {
    PtyPair pty;
    auto opened = SerialLine::open(pty.slavePath());
    ASSERT_TRUE(opened.ok());
    auto& line = opened.value();
    EXPECT_EQ(SerialLine::open(pty.slavePath()).error(), EBUSY);

    // Root may still open the device; it then sees the exclusive flag, and
    // the flag must be gone after close or the tty stays locked for others.
    const int other = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (other < 0) {
        EXPECT_EQ(errno, EBUSY);
        return;
    }
    int exclusive = 0;
    ASSERT_EQ(ioctl(other, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);
    line.reset();
    ASSERT_EQ(ioctl(other, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    ::close(other);
    EXPECT_TRUE(SerialLine::open(pty.slavePath()).ok());
}

bool readable(int fd, int timeoutMs = 0) {
    pollfd ready{fd, POLLIN, 0};
    return ::poll(&ready, 1, timeoutMs) > 0;
}

// New bytes are news once; bytes a read left behind are news again only
// when the read filled its buffer, so the tail of a burst is not stuck and
// a reader that stops short is not woken for the same bytes again. A wake-up
// takes what waits at once: the count for its handler needs no question to
// the system, and the handler's read is served from what was taken.
TEST(SerialLine, ReportsNewBytesOnceAndWhatAFullReadLeft) {
    PtyPair pty;
    auto opened = SerialLine::open(pty.slavePath());
    ASSERT_TRUE(opened.ok());
    auto& line = opened.value();
    const int watched = line->watchDescriptor();
    const int control = line->controlDescriptor();
    ASSERT_GE(control, 0);
    char buffer[16];
    EXPECT_EQ(line->read(buffer, sizeof buffer), 0) << "a read never blocks";
    EXPECT_EQ(line->inQueue(), 0);

    line->setEventMask(platform::kBytesReceived);
    EXPECT_FALSE(readable(watched));
    pty.write("hello");
    ASSERT_TRUE(readable(watched, 2000));
    EXPECT_EQ(line->takeEvents(), platform::kBytesReceived);
    EXPECT_EQ(line->inQueueAtEvent(), 5);
    EXPECT_FALSE(readable(watched)) << "bytes already reported are no news";
    EXPECT_FALSE(readable(control));

    EXPECT_EQ(line->read(buffer, 3), 3);
    ASSERT_TRUE(readable(control)) << "a full read may have left bytes";
    EXPECT_EQ(line->takeControlEvents(), platform::kBytesReceived);
    EXPECT_EQ(line->read(buffer, sizeof buffer), 2);
    EXPECT_EQ(std::string(buffer, 2), "lo");
    EXPECT_FALSE(readable(watched));
    EXPECT_FALSE(readable(control));

    // A read of exactly what was counted leaves nothing behind.
    pty.write("abcde");
    ASSERT_TRUE(readable(watched, 2000));
    EXPECT_EQ(line->takeEvents(), platform::kBytesReceived);
    EXPECT_EQ(line->inQueue(), 5);
    EXPECT_EQ(line->read(buffer, 5), 5);
    EXPECT_FALSE(readable(watched)) << "woken for nothing";
    EXPECT_FALSE(readable(control)) << "woken for nothing";

    line->setEventMask(0);
    pty.write("x");
    ASSERT_TRUE(readable(watched, 2000));
    EXPECT_EQ(line->takeEvents(), 0u) << "nothing outside the mask";
    EXPECT_FALSE(readable(watched));
}

// Bytes nobody reads fill the line's buffer; then it takes no more from the
// system (the event loop stops watching it) until a read makes room, and
// nothing is lost or reordered on the way.
TEST(SerialLine, AFullBufferWaitsForAReadAndKeepsEveryByte) {
    PtyPair pty;
    auto opened = SerialLine::open(pty.slavePath());
    ASSERT_TRUE(opened.ok());
    auto& line = opened.value();
    line->setEventMask(platform::kBytesReceived);
    std::string sent;
    for (int i = 0; sent.size() < platform::kInputQueueSize + 1000; ++i)
        sent += std::to_string(i) + ",";
    pty.write(sent);
    while (!line->bufferFull() && readable(line->watchDescriptor(), 2000))
        line->takeEvents();
    ASSERT_TRUE(line->bufferFull());
    EXPECT_EQ(line->takeEvents(), 0u) << "no room: nothing new is taken";

    std::string received;
    char buffer[1000];
    for (int idle = 0; received.size() < sent.size() && idle < 2000;) {
        const int n = line->read(buffer, sizeof buffer);
        ASSERT_GE(n, 0);
        received.append(buffer, static_cast<size_t>(n));
        if (n == 0) {
            ++idle;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_FALSE(line->bufferFull());
    EXPECT_EQ(received, sent);
}

}  // namespace
