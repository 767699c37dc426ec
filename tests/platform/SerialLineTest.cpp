// The serial line layer on pseudo-terminals: what it refuses, what it locks.
#include "platform/SerialLine.h"
#include "platform/SerialNames.h"

#include "tests/support/PtyPair.h"
#include "tests/support/TtyWitness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

using platform::LineSettings;
using platform::SerialLine;
using testing_support::PtyPair;

namespace {

TEST(SerialNames, MapsTheNinePortsAndNothingElse) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"COM1:", "/dev/ttyS0"}, {"COM9:", "/dev/ttyS8"}, {"COM0:", ""}, {"COM::", ""},
        {"COM1", ""},            {"com1:", ""},           {"COM10:", ""}, {"", ""},
    };
    for (const auto& [name, path] : cases)
        EXPECT_EQ(platform::serialDevicePath(name), path) << name;

    platform::setSerialDevicePath(3, "/dev/ttyUSB0");
    platform::setSerialDevicePath(10, "/dev/ignored");
    EXPECT_EQ(platform::serialDevicePath("COM3:"), "/dev/ttyUSB0");
    platform::setSerialDevicePath(3, "");
    EXPECT_EQ(platform::serialDevicePath("COM3:"), "/dev/ttyS2");
}

TEST(SerialLine, RefusesWhatAUartCannotDoAndKeepsTheOldSettings) {
    PtyPair pty;
    int error = 0;
    auto line = SerialLine::open(pty.slavePath(), error);
    ASSERT_TRUE(line) << error;
    ASSERT_EQ(line->applySettings({9600, 8, 0, 0}), 0);

    struct Case {
        const char* what;
        LineSettings settings;
        int expected;
    };
    const std::vector<Case> cases = {
        {"9 data bits", {19200, 9, 0, 0}, EINVAL},
        {"4 data bits", {19200, 4, 0, 0}, EINVAL},
        {"parity code 5", {19200, 8, 5, 0}, EINVAL},
        {"stop code 3", {19200, 8, 0, 3}, EINVAL},
        {"1.5 stop bits with 8 data bits", {19200, 8, 0, 1}, EINVAL},
        {"2 stop bits with 5 data bits", {19200, 5, 0, 2}, EINVAL},
        {"rate 0", {0, 8, 0, 0}, EINVAL},
        {"negative rate", {-300, 8, 0, 0}, EINVAL},
        {"1.5 stop bits with 5 data bits", {1200, 5, 0, 1}, 0},
        {"mark parity", {56000, 7, 3, 0}, 0},
        {"space parity, two stop bits", {128000, 7, 4, 2}, 0},
    };
    for (const Case& c : cases) {
        const unsigned before = testing_support::observeLine(pty.master()).baud;
        EXPECT_EQ(line->applySettings(c.settings), c.expected) << c.what;
        const unsigned after = testing_support::observeLine(pty.master()).baud;
        EXPECT_EQ(after, c.expected == 0 ? static_cast<unsigned>(c.settings.baudRate) : before) << c.what;
    }
}

TEST(SerialLine, HoldsTheDeviceExclusivelyUntilClosed) {
    PtyPair pty;
    int error = 0;
    auto line = SerialLine::open(pty.slavePath(), error);
    ASSERT_TRUE(line);
    EXPECT_FALSE(SerialLine::open(pty.slavePath(), error));
    EXPECT_EQ(error, EBUSY);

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
    EXPECT_TRUE(SerialLine::open(pty.slavePath(), error));
}

TEST(SerialLine, ReadNeverBlocksAndCancelledWaitReportsNothing) {
    PtyPair pty;
    int error = 0;
    auto line = SerialLine::open(pty.slavePath(), error);
    ASSERT_TRUE(line);
    char buffer[16];
    EXPECT_EQ(line->read(buffer, sizeof buffer), 0);
    EXPECT_EQ(line->inQueue(), 0);

    line->setEventMask(platform::EV_RXCHAR);
    pty.write("hello");
    uint32_t events = 0;
    EXPECT_EQ(line->waitEvent(events), SerialLine::WaitResult::Events);
    EXPECT_EQ(events, platform::EV_RXCHAR);
    EXPECT_EQ(line->read(buffer, 3), 3);
    EXPECT_EQ(line->inQueue(), 2);

    line->setEventMask(0);
    EXPECT_EQ(line->waitEvent(events), SerialLine::WaitResult::Cancelled);
    EXPECT_EQ(events, 0u);
}

}  // namespace
