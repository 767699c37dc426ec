// The logger core between the port and the calls file: bytes that the file
// refused are tried again by themselves, and the end of the program writes
// what is left.
#include "logger/LoggerCore.h"

#include "rtl/Errors.h"
#include "tests/support/Files.h"
#include "tests/support/FullDisk.h"
#include "tests/support/Loopback.h"
#include "tests/support/PtyPair.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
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

using testing_support::LoopbackListener;
using testing_support::TcpPeer;

// Numbered lines, so that a lost, doubled or misplaced piece shows.
std::string numberedLines(size_t bytes) {
    std::string lines;
    for (size_t i = 0; lines.size() < bytes; ++i)
        lines += "RING " + std::to_string(i) + "\r\n";
    return lines;
}

// Whether this process has a descriptor open on `path`.
bool holdsOpen(const std::string& path) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code linkError;
        if (std::filesystem::read_symlink(entry.path(), linkError) == path)
            return true;
    }
    return false;
}

// Waits for `done` without running the event loop, so that nothing the
// loop serves reads meanwhile.
bool holdsWithoutTheLoop(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Bytes waiting in a socket of this process.
int waitingIn(int socket) {
    int count = -1;
    ioctl(socket, FIONREAD, &count);
    return count;
}

// A core on a pseudo-terminal, writing into a calls file of the test's own.
class LoggerCoreWiring : public ::testing::Test {
protected:
    void SetUp() override {
        core.SetCallsFileName(folder.filePath("Anrufe.txt").toStdString());
        core.Settings().PortDevices.SetDevicePath(2, pty.slavePath());
    }
    const std::string& CallsFileName() const { return core.CallsFileName(); }
    // COM2 connects to `system`: the system's end of the connection, once
    // a first line sent on it reached the calls file.
    std::unique_ptr<TcpPeer> connectTo(const LoopbackListener& system, const std::string& firstLine) {
        core.Settings().PortDevices.SetDevicePath(2, "tcp://127.0.0.1:" + std::to_string(system.port()));
        if (core.OpenPort() != 0)
            return nullptr;
        std::unique_ptr<TcpPeer> peer;
        waitFor([&] { return (peer = system.accept(0ms)) != nullptr; }, 10s);
        if (!peer)
            return nullptr;
        peer->send(firstLine);
        return waitFor([&] { return readFile(CallsFileName()) == firstLine; }, 10s) ? std::move(peer) : nullptr;
    }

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
    ASSERT_TRUE(waitFor([&] { return !holdsOpen(calls + ".1"); }, 5s)) << "the rotated file is let go";
    pty.write("RING 2\r\n");
    EXPECT_TRUE(waitFor([&] { return readFile(calls) == "RING 2\r\n"; }, 5s)) << readFile(calls);
    EXPECT_EQ(readFile(calls + ".1"), "RING 1\r\n");
    core.ClosePort();
}

// What the line holds when the port closes goes into the calls file first:
// bytes a network peer's system acknowledged (the peer will not send them
// again) and bytes a device sent. Here the event loop never runs between
// their arrival and the close.
TEST_F(LoggerCoreWiring, ClosingThePortReadsWhatItStillHolds) {
    const std::string first = "RING first\r\n";
    const std::string sent = numberedLines(20000) + "RING unfinished";
    for (const bool fullLine : {false, true}) {
        SCOPED_TRACE(fullLine ? "whole-line mode" : "raw mode");
        core.Settings().FFullLine = fullLine;
        const auto useCallsFile = [&](const char* kind) {
            core.SetCallsFileName(folder.filePath(kind + QString::number(fullLine) + ".txt").toStdString());
        };
        {
            SCOPED_TRACE("network");
            useCallsFile("network");
            LoopbackListener system;
            const std::unique_ptr<TcpPeer> peer = connectTo(system, first);
            ASSERT_TRUE(peer);
            peer->send(sent);
            ASSERT_TRUE(peer->acknowledgedByOtherEnd(5s));
            core.ClosePort();
            core.FlushAtEnd();
            const std::string written = readFile(CallsFileName());
            EXPECT_TRUE(written == first + sent) << written.size() << " bytes of " << first.size() + sent.size();
        }
        {
            SCOPED_TRACE("serial");
            useCallsFile("serial");
            testing_support::PtyPair device;
            device.holdSlave();
            core.Settings().PortDevices.SetDevicePath(2, device.slavePath());
            ASSERT_EQ(core.OpenPort(), 0);
            const std::string part = sent.substr(0, 3000);  // the terminal's queue takes 4 KiB
            device.write(part);
            ASSERT_TRUE(holdsWithoutTheLoop([&] { return device.unreadBySlave() == part.size(); }));
            core.ClosePort();
            core.FlushAtEnd();
            EXPECT_TRUE(readFile(CallsFileName()) == part) << readFile(CallsFileName()).size() << " bytes of 3000";
        }
    }
}

// A calls file that takes nothing (a full disk) while a network peer keeps
// sending: past the bound the core leaves the connection unread, TCP holds
// the peer back, and memory stays flat; once the file takes bytes again,
// reading goes on and every byte arrives, in order.
TEST_F(LoggerCoreWiring, AFullDiskHoldsANetworkPeerBackAndLosesNothing) {
    core.setRetryPeriod(20ms);
    LoopbackListener system;
    const std::string first = "RING first\r\n";
    const std::unique_ptr<TcpPeer> peer = connectTo(system, first);
    ASSERT_TRUE(peer);
    const int socket = peer->otherEndHere();
    ASSERT_GE(socket, 0);
    const std::string sent = numberedLines(8 * 1024 * 1024);
    std::thread sender([&] {
        try {
            peer->send(sent);
        } catch (const std::runtime_error&) {
            // the test gave up and shut the connection
        }
    });
    const struct Stop {
        const TcpPeer& peer;
        std::thread& sender;
        ~Stop() {
            ::shutdown(peer.descriptor(), SHUT_RDWR);
            sender.join();
        }
    } stop{*peer, sender};
    {
        const testing_support::FullDisk full(0);
        ASSERT_TRUE(waitFor([&] { return core.CallsFileBacklog() >= TLoggerCore::kMaxNetworkBacklog; }, 20s));
        ASSERT_TRUE(waitFor([&] { return waitingIn(socket) > 0; }, 20s));
        // Rounds of the event loop, in each of which a core that still read
        // would take another chunk.
        for (int round = 0; round < 20; ++round)
            QCoreApplication::processEvents();
        EXPECT_LE(core.CallsFileBacklog(), TLoggerCore::kMaxNetworkBacklog + TReceivedData::kMaxChunk);
        EXPECT_GT(waitingIn(socket), 0) << "the bytes wait with the connection";
    }
    const auto written = [&] {
        std::error_code error;
        const auto size = std::filesystem::file_size(CallsFileName(), error);
        return error ? 0 : static_cast<size_t>(size);
    };
    EXPECT_TRUE(waitFor([&] { return written() == first.size() + sent.size(); }, 30s))
        << written() << " of " << first.size() + sent.size();
    EXPECT_TRUE(readFile(CallsFileName()) == first + sent) << "the calls file differs from what was sent";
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
