// The logger core between the port and the calls file: bytes that the file
// refused are tried again by themselves, and the end of the program writes
// what is left.
#include "logger/LoggerCore.h"

#include "rtl/Errors.h"
#include "tests/support/Files.h"
#include "tests/support/PtyPair.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

using testing_support::readFile;
using testing_support::waitFor;

class LoggerCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        core.Settings().PortDevices.SetDevicePath(2, pty.slavePath());
        core.SetPortErrorHook([this](const std::exception_ptr& error) {
            if (error)
                ++errors;
        });
        ASSERT_EQ(core.OpenPort(), 0);
    }

    QTemporaryDir folder;
    testing_support::PtyPair pty;
    TLoggerCore core;
    const std::string& CallsFileName = core.CallsFileName();
    int errors = 0;
};

TEST_F(LoggerCoreTest, HeldBytesReachTheFileWithoutAnotherCall) {
    const QString later = folder.filePath("later");
    core.SetCallsFileName((later + "/Anrufe.txt").toStdString());
    core.setRetryPeriod(50ms);
    pty.write("RING 1\r\n");
    ASSERT_TRUE(waitFor([&] { return core.CallsFileBacklog() == 8; }, 5s));
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(core.retryPending());

    ASSERT_TRUE(QDir().mkpath(later));
    EXPECT_TRUE(waitFor([&] { return readFile(CallsFileName) == "RING 1\r\n"; }, 5s));
    EXPECT_FALSE(core.retryPending()) << "no timer runs while nothing waits";
    EXPECT_EQ(errors, 1);
}

TEST_F(LoggerCoreTest, TheEndWritesTheUnfinishedLineAndWhatWaits) {
    core.SetCallsFileName(folder.filePath("Anrufe.txt").toStdString());
    core.Settings().FFullLine = true;
    pty.write("RING 1\r\nRING 2 unfinished");
    ASSERT_TRUE(waitFor([&] { return readFile(CallsFileName) == "RING 1\r\n"; }, 5s));
    core.FlushAtEnd();
    EXPECT_EQ(readFile(CallsFileName), "RING 1\r\nRING 2 unfinished");
    EXPECT_EQ(core.CallsFileBacklog(), 0u);
}

// A command goes out paced on the event loop: a burst received meanwhile
// reaches the calls file without waiting for it, and a command typed while
// another goes out follows it, in the calls file as on the line.
TEST_F(LoggerCoreTest, ReceivedBytesAreServedWhileACommandGoesOut) {
    core.SetCallsFileName(folder.filePath("Anrufe.txt").toStdString());
    testing_support::writeFile(CallsFileName, "");
    core.setCharacterPause(1h);
    const std::string command(40, 'c');
    core.SendCommand(command);
    EXPECT_EQ(pty.readSent(1, 5s), "c");
    pty.write("RING 1\r\nRING 2\r\n");
    EXPECT_TRUE(waitFor([&] { return readFile(CallsFileName) == command + "\r\nRING 1\r\nRING 2\r\n"; }, 10s))
        << readFile(CallsFileName);
    EXPECT_EQ(core.CommandBytesPending(), 39u) << "the command is still going out";
    EXPECT_EQ(errors, 0);

    core.ClosePort();
    ASSERT_EQ(core.OpenPort(), 0);
    core.setCharacterPause(5ms);
    core.SendCommand("AT");
    core.SendCommand("Z");
    EXPECT_EQ(pty.readSent(3, 5s), "ATZ");
    EXPECT_EQ(readFile(CallsFileName), command + "\r\nRING 1\r\nRING 2\r\nAT\r\nZ\r\n");
}

}  // namespace

namespace {

// A core on a pseudo-terminal, writing into a calls file of the test's own.
class LoggerCoreWiring : public ::testing::Test {
protected:
    void SetUp() override {
        core.SetCallsFileName(folder.filePath("Anrufe.txt").toStdString());
        core.Settings().PortDevices.SetDevicePath(2, pty.slavePath());
    }
    const std::string& CallsFileName() const { return core.CallsFileName(); }

    QTemporaryDir folder;
    testing_support::PtyPair pty;
    TLoggerCore core;
};

// The core wires its own port: received bytes reach the calls file, and
// each completed line is offered to whoever listens.
TEST_F(LoggerCoreWiring, ReceivedLinesReachTheFileAndTheListeners) {
    std::vector<std::string> lines;
    QObject::connect(&core, &TLoggerCore::lineCompleted, [&](const std::string& line) { lines.push_back(line); });
    ASSERT_EQ(core.OpenPort(), 0);
    pty.write("RING 1\r\n");
    ASSERT_TRUE(waitFor([&] { return !lines.empty(); }, 5s));
    EXPECT_EQ(lines, std::vector<std::string>{"RING 1"});
    EXPECT_EQ(readFile(core.Settings().CallsFileName), "RING 1\r\n");
    core.ClosePort();
}

// A device that sends what it held while the line was down completes many
// lines in one chunk: the calls window gets them as they came, the records
// reader line by line.
TEST_F(LoggerCoreWiring, LinesCompletedTogetherAreReadOneByOne) {
    std::vector<std::string> texts;
    QObject::connect(&core, &TLoggerCore::callEvent, [&](const TCallEvent& event) { texts.push_back(event.text); });
    ASSERT_EQ(core.OpenPort(), 0);
    pty.write("RING 1\r\nRING 2\r\n\r\nRING 3\nRING 4\r\n");
    ASSERT_TRUE(waitFor([&] { return texts.size() >= 4; }, 5s));
    EXPECT_EQ(texts, (std::vector<std::string>{"RING 1", "RING 2", "RING 3", "RING 4"}));
    core.ClosePort();
}

// The event loop tells the calls file of a rotation: the next line goes
// to a new file under the name, the earlier one stays in the rotated file.
TEST_F(LoggerCoreWiring, ARotatedCallsFileIsFollowed) {
    const std::string calls = CallsFileName();
    ASSERT_EQ(core.OpenPort(), 0);
    pty.write("RING 1\r\n");
    ASSERT_TRUE(waitFor([&] { return readFile(calls) == "RING 1\r\n"; }, 5s));
    ASSERT_EQ(std::rename(calls.c_str(), (calls + ".1").c_str()), 0);
    waitFor([] { return false; }, 100ms);  // the loop sees the rename
    pty.write("RING 2\r\n");
    EXPECT_TRUE(waitFor([&] { return readFile(calls) == "RING 2\r\n"; }, 5s)) << readFile(calls);
    EXPECT_EQ(readFile(calls + ".1"), "RING 1\r\n");
    core.ClosePort();
}

// The file's port values and device paths reach the port with the load;
// the run's values, changed or not, go back with the save.
TEST(LoggerCoreSettings, LoadedValuesReachThePortAndTheRunsValuesAreSaved) {
    QTemporaryDir folder;
    const std::string ini = folder.filePath("Kalvorin.ini").toStdString();
    testing_support::writeFile(ini, "[Ports]\nCOM3=/dev/ttyUSB7\n[ComPort]\nComport=2\nBaudrate=9600\nParity=1\n");
    TLoggerCore core;
    core.LoadSettings(ini);
    EXPECT_EQ(core.IniFileName(), ini);
    EXPECT_EQ(core.PortSettings(), core.Settings().Port);
    EXPECT_EQ(core.PortSettings().Baudrate, 9600);
    EXPECT_EQ(core.PortSettings().Parity, p_Odd);
    EXPECT_EQ(core.PortState().Path, "/dev/ttyUSB7");

    core.Settings().Port.Databits = 7;
    core.StorePortSettings();
    EXPECT_EQ(core.PortSettings().Databits, 7);
    core.Settings().NotifyCalls = true;
    core.SaveSettings();
    TSettings saved;
    LoadSettings(ini, saved);
    EXPECT_EQ(saved.Port, core.Settings().Port);
    EXPECT_TRUE(saved.NotifyCalls);
    EXPECT_EQ(saved.PortDevices.DevicePath("COM3:"), "/dev/ttyUSB7");
}

}  // namespace
