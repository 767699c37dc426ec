// The port component on real pseudo-terminals: the test plays the device on
// the master side and watches the line settings from there.
#include "serial/uComPort.h"

#include "platform/SerialLine.h"
#include "platform/ThreadId.h"
#include "rtl/ComCodes.h"
#include "tests/support/Files.h"
#include "tests/support/PtyPair.h"
#include "tests/support/TtyWitness.h"

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing_support::PtyPair;
using testing_support::waitFor;

namespace {

// Tells when some process opens a file.
class OpenWatch {
public:
    explicit OpenWatch(const std::string& path) : fd_(inotify_init1(IN_CLOEXEC)) {
        if (fd_ >= 0 && inotify_add_watch(fd_, path.c_str(), IN_OPEN) < 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~OpenWatch() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    // True once the file was opened since the watch began.
    bool wait(std::chrono::milliseconds timeout) const {
        pollfd ready{fd_, POLLIN, 0};
        return fd_ >= 0 && ::poll(&ready, 1, static_cast<int>(timeout.count())) > 0;
    }

private:
    int fd_;
};

// Runs the event loop for a while, as the program's idle loop runs it.
void runLoopFor(std::chrono::milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

// Waits, without serving any event, until the port's queue holds `count`
// bytes.
bool waitUntilQueued(tComPort& port, int32_t count) {
    for (int i = 0; i < 2000 && port.InBound() < count; ++i)
        QThread::msleep(1);
    return port.InBound() == count;
}

double mainThreadCpuMs() {
    return testing_support::threadCpuMs(platform::currentThreadId());
}

// Times the main thread went to sleep and was woken again.
long mainThreadWakeUps() {
    std::ifstream status("/proc/self/task/" + std::to_string(platform::currentThreadId()) + "/status");
    const std::string key = "voluntary_ctxt_switches:";
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    }
    return -1;
}

class ComPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        port.PortDevices().SetDevicePath(1, pty.slavePath());
        port.setComport(Com1);
    }

    // Collects what onDataAvail reads, at most `chunk` bytes per event.
    void readInto(std::string& received, int& events, int chunk = 4096) {
        port.setOnDataAvail([this, &received, &events, chunk](QObject*, int32_t inBound) {
            ++events;
            std::vector<char> buffer(static_cast<size_t>(chunk));
            const int n = port.Read(buffer.data(), static_cast<uint16_t>(std::min(inBound, chunk)));
            if (n > 0)
                received.append(buffer.data(), static_cast<size_t>(n));
        });
    }

    PtyPair pty;
    tComPort port{nullptr};
};

TEST_F(ComPortTest, ClosedPortAnswersNotOpen) {
    char buffer[8];
    EXPECT_EQ(port.Close(), -4);
    EXPECT_EQ(port.Read(buffer, sizeof buffer), -4);
    EXPECT_EQ(port.ApplySettings(), -4);
    EXPECT_EQ(port.InBound(), -4);

    // Paced, these 100 characters would take two seconds.
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(port.SendString(std::string(100, 'x')));
    EXPECT_LT(clock.elapsed(), 1000) << "a closed port must not pause";
}

TEST_F(ComPortTest, StartsWithTheDesignValues) {
    EXPECT_EQ(port.Databits(), 8);
    EXPECT_EQ(port.StopBits(), 10);
    EXPECT_EQ(port.Baudrate(), 38400);
    EXPECT_EQ(port.Parity(), p_None);
    EXPECT_FALSE(tComPort(nullptr).isOpen());
    EXPECT_EQ(tComPort(nullptr).Comport(), Com2);
    ASSERT_NE(port.EventTask(), nullptr);
    EXPECT_EQ(port.EventTask()->state(), tEventTask::State::NotStarted);
}

TEST_F(ComPortTest, DeviceNameFollowsTheOrdinal) {
    const std::vector<std::pair<tPort, std::string>> cases = {{Com1, "COM1:"},
                                                              {Com2, "COM2:"},
                                                              {Com9, "COM9:"},
                                                              {static_cast<tPort>(9), "COM::"}};
    for (const auto& [ordinal, name] : cases) {
        port.setComport(ordinal);
        EXPECT_EQ(port.DeviceName(), name);
    }
}

TEST_F(ComPortTest, OrdinalOutsideTheNinePortsCannotOpen) {
    for (int ordinal : {9, 10, 255}) {
        port.setComport(static_cast<tPort>(ordinal));
        EXPECT_EQ(port.Open(), -2) << ordinal;
        EXPECT_FALSE(port.isOpen());
    }
    port.PortDevices().SetDevicePath(9, pty.slavePath());
    port.setComport(Com9);
    EXPECT_EQ(port.Open(), 0);
}

TEST_F(ComPortTest, MissingOrNonTtyDeviceCannotOpenAndTheReasonIsKept) {
    const std::pair<const char*, int> cases[] = {{"/nonexistent/ttyX", ENOENT}, {"/dev/null", ENOTTY}};
    for (const auto& [path, reason] : cases) {
        port.PortDevices().SetDevicePath(1, path);
        EXPECT_EQ(port.Open(), -2) << path;
        EXPECT_EQ(port.LastOpenError().error(), reason) << path;
    }
    port.PortDevices().SetDevicePath(1, pty.slavePath());
    ASSERT_EQ(port.Open(), 0);
    EXPECT_TRUE(port.LastOpenError().ok());
}

TEST_F(ComPortTest, OpenTwiceKeepsThePortAsItWas) {
    ASSERT_EQ(port.Open(), 0);
    EXPECT_EQ(port.Open(), -3);
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(port.EventTask()->state(), tEventTask::State::Waiting);
}

TEST_F(ComPortTest, SecondOpenerOfTheSameDeviceIsRefused) {
    ASSERT_EQ(port.Open(), 0);
    tComPort other(nullptr);
    other.PortDevices().SetDevicePath(1, pty.slavePath());
    other.setComport(Com1);
    EXPECT_EQ(other.Open(), -2);
    EXPECT_EQ(other.LastOpenError().error(), EBUSY);
    port.Close();
    EXPECT_EQ(other.Open(), 0) << "the lock must go with Close";
}

TEST_F(ComPortTest, OpenPutsTheDesignValuesOnTheLine) {
    ASSERT_EQ(port.Open(), 0);
    const auto seen = testing_support::observeLine(pty.master());
    EXPECT_EQ(seen.baud, 38400u);
    EXPECT_FALSE(seen.twoStopBits);
    EXPECT_TRUE(seen.rawInput);
}

TEST_F(ComPortTest, SettersChangeAnOpenLine) {
    ASSERT_EQ(port.Open(), 0);
    port.setStopBits(20);
    EXPECT_TRUE(testing_support::observeLine(pty.master()).twoStopBits);
    for (const unsigned baud : {14400u, 9600u}) {  // no termios constant for the first; back to a standard one
        port.setBaudrate(static_cast<int32_t>(baud));
        const auto seen = testing_support::observeLine(pty.master());
        EXPECT_EQ(seen.baud, baud);
        EXPECT_EQ(seen.inputBaud, baud) << "the line receives at the rate it sends";
    }
}

TEST_F(ComPortTest, RefusedSettingsLeaveThePreviousOnesInForce) {
    ASSERT_EQ(port.Open(), 0);
    port.setDatabits(9);
    port.setBaudrate(19200);  // refused too: the record holds 9 data bits
    EXPECT_EQ(testing_support::observeLine(pty.master()).baud, 38400u);
    EXPECT_EQ(port.ApplySettings(), tComPort::kSettingsRefused);
    port.setDatabits(8);
    EXPECT_EQ(port.ApplySettings(), 0);
    EXPECT_EQ(testing_support::observeLine(pty.master()).baud, 19200u);

    // Codes the line has no name for.
    port.setParity(static_cast<tParity>(5));
    EXPECT_EQ(port.ApplySettings(), tComPort::kSettingsRefused);
    port.setParity(p_None);
    port.setStopBits(30);
    EXPECT_EQ(port.ApplySettings(), tComPort::kSettingsRefused);
}

TEST_F(ComPortTest, SettersOnAClosedPortOnlyStore) {
    port.setBaudrate(57600);
    port.setStopBits(20);
    ASSERT_EQ(port.Open(), 0);
    const auto seen = testing_support::observeLine(pty.master());
    EXPECT_EQ(seen.baud, 57600u);
    EXPECT_TRUE(seen.twoStopBits);
}

// The pauses run on the event loop: SendString returns at once, the device
// gets each character 20 ms after the one before, and a text sent meanwhile
// waits its turn.
TEST_F(ComPortTest, SendStringPacesEachCharacter) {
    ASSERT_EQ(port.Open(), 0);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(port.SendString("a\0"s));
    EXPECT_TRUE(port.SendString("c"));
    EXPECT_EQ(port.SendPending(), 2u) << "the first character goes at once, the others wait for their pauses";
    EXPECT_EQ(pty.readSent(3, 1s), "a\0c"s);
    EXPECT_GE(clock.elapsed(), 38) << "two pauses of 20 ms before the third character";
    // Twenty characters take 400 ms; a pause ten times too long, 4 s.
    clock.restart();
    EXPECT_TRUE(port.SendString(std::string(20, 'p')));
    EXPECT_EQ(pty.readSent(20, 2s), std::string(20, 'p')) << "20 ms a character, not more";
    EXPECT_TRUE(port.SendString(""));
    EXPECT_FALSE(port.SendString(std::string(65536, 'x'))) << "longer than 65535 is refused";
    EXPECT_EQ(pty.readSent(1, 50ms), "");

    // With a long pause the second character is not out before it ends, and
    // closing the port drops what waits.
    port.setCharacterPause(1h);
    EXPECT_TRUE(port.SendString("xy"));
    EXPECT_EQ(pty.readSent(2, 200ms), "x");
    port.Close();
    EXPECT_EQ(port.SendPending(), 0u);
}

TEST_F(ComPortTest, SendStringStopsAtARefusedCharacter) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may open a device held exclusively";
    ASSERT_EQ(port.Open(), 0);
    // Fill the line's output buffer through a second descriptor.
    const int stuffer = ::open(pty.slavePath().c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY);
    ASSERT_GE(stuffer, 0);
    // The kernel moves bytes on to the master's buffer in the background, so
    // the line counts as full only once it has stayed full for a while.
    for (int quietRounds = 0; quietRounds < 5;) {
        bool tookAny = false;
        while (::write(stuffer, "f", 1) > 0)
            tookAny = true;
        quietRounds = tookAny ? 0 : quietRounds + 1;
        QThread::msleep(10);
    }
    ::close(stuffer);
    EXPECT_FALSE(port.SendString(std::string(51, 'a')));
    EXPECT_EQ(port.SendPending(), 0u) << "nothing after the refused character is tried";
    EXPECT_TRUE(port.SendString("b")) << "taken, for after the pause that follows the refused character";
    EXPECT_EQ(port.SendPending(), 1u);
}

TEST_F(ComPortTest, DispatchCallsTheHandlersTheMaskSelects) {
    ASSERT_EQ(port.Open(), 0);
    std::string calls;
    port.setOnRing([&](QObject* sender) {
        EXPECT_EQ(sender, &port);
        calls += "ring,";
    });
    port.setOnDataAvail([&](QObject* sender, int32_t) {
        EXPECT_EQ(sender, &port);
        calls += "data,";
    });
    port.setOnDataBufferFull([&](QObject*) { calls += "full,"; });
    const std::vector<std::pair<uint32_t, std::string>> cases = {
        {EV_RXCHAR | EV_RING, "ring,data,"},
        {EV_RXCHAR, "data,"},
        {EV_RING, "ring,"},
        {EV_RX80FULL, "full,"},
        {EV_TXEMPTY, ""},
        {EV_ERR, ""},
        {EV_RLSD, ""},
        {0, ""},
    };
    for (const auto& [mask, expected] : cases) {
        calls.clear();
        port.DispatchEvents(mask);
        EXPECT_EQ(calls, expected) << "mask " << mask;
    }
    port.Close();
    calls.clear();
    port.DispatchEvents(EV_RXCHAR | EV_RING);
    EXPECT_EQ(calls, "") << "nothing is dispatched on a closed port";
}

TEST_F(ComPortTest, ReceivedBytesReachTheHandlerExactly) {
    std::string received;
    int events = 0;
    readInto(received, events);
    ASSERT_EQ(port.Open(), 0);
    std::string all;
    for (int c = 0; c < 256; ++c)
        all += static_cast<char>(c);
    all += "\r\n\n\r\x11\x13";  // no translation, no flow control
    pty.write(all);
    EXPECT_TRUE(waitFor([&] { return received.size() >= all.size(); }, 2s));
    EXPECT_EQ(received, all);
}

TEST_F(ComPortTest, ReopenDispatchesAgain) {
    std::string received;
    int events = 0;
    readInto(received, events);
    ASSERT_EQ(port.Open(), 0);
    ASSERT_EQ(port.Close(), 0);
    EXPECT_EQ(port.EventTask()->state(), tEventTask::State::Parked);
    ASSERT_EQ(port.Open(), 0);
    pty.write("again");
    EXPECT_TRUE(waitFor([&] { return received == "again"; }, 2s));
}

TEST_F(ComPortTest, RaisingHandlerEndsOnlyThatDispatch) {
    std::vector<std::string> reported;
    port.setDispatchHook([&](std::exception_ptr error) {
        try {
            if (error)
                std::rethrow_exception(error);
            reported.push_back("ok");
        } catch (const std::exception& e) {
            reported.push_back(e.what());
        }
    });
    bool dataCalled = false;
    port.setOnRing([](QObject*) { throw std::runtime_error("Datei x kann nicht geöffnet werden"); });
    port.setOnDataAvail([&](QObject*, int32_t) { dataCalled = true; });
    ASSERT_EQ(port.Open(), 0);
    EXPECT_THROW(port.DispatchEvents(EV_RING | EV_RXCHAR), std::runtime_error);
    EXPECT_FALSE(dataCalled) << "the handlers after a raising one are not called";
    EXPECT_TRUE(reported.empty()) << "a direct call is no dispatch of an event";

    // A real event after a failing one still gets through. One byte may
    // come as one event or as more: what counts is what the hook hears and
    // what is read.
    std::string received;
    bool failed = false;
    port.setOnDataAvail([&](QObject*, int32_t) {
        if (!std::exchange(failed, true))
            throw std::runtime_error("first fails");
        char buffer[64];
        const int n = port.Read(buffer, sizeof buffer);
        received.append(buffer, static_cast<size_t>(std::max(n, 0)));
    });
    pty.write("a");
    ASSERT_TRUE(waitFor([&] { return !reported.empty(); }, 5s));
    EXPECT_EQ(reported[0], "first fails");
    pty.write("b");
    EXPECT_TRUE(waitFor([&] { return received == "ab"; }, 5s)) << received;
    ASSERT_GE(reported.size(), 2u);
    for (size_t i = 1; i < reported.size(); ++i)
        EXPECT_EQ(reported[i], "ok") << "dispatch " << i + 1;
}

TEST_F(ComPortTest, UnsetHandlerReadsNothing) {
    ASSERT_EQ(port.Open(), 0);
    const uint64_t before = port.EventTask()->dispatchCount();
    pty.write(std::string(100, 'x'));
    ASSERT_TRUE(waitFor([&] { return port.EventTask()->dispatchCount() > before; }, 2s));
    waitFor([] { return false; }, 100ms);
    EXPECT_EQ(port.InBound(), 100);
}

// Bytes that came while the loop did not run are not dispatched after Close,
// neither when the device was still sending nor when it had finished.
TEST_F(ComPortTest, CloseWithAnEventPendingDropsIt) {
    int events = 0;
    port.setOnDataAvail([&](QObject*, int32_t) { ++events; });
    ASSERT_EQ(port.Open(), 0);
    pty.write("x");
    ASSERT_TRUE(waitUntilQueued(port, 1));
    EXPECT_EQ(port.EventTask()->state(), tEventTask::State::Waiting);
    EXPECT_EQ(port.Close(), 0);
    EXPECT_EQ(port.EventTask()->state(), tEventTask::State::Parked);
    runLoopFor(100ms);
    EXPECT_EQ(events, 0);
}

TEST_F(ComPortTest, CloseFromInsideAHandler) {
    int events = 0;
    port.setOnDataAvail([&](QObject*, int32_t) {
        ++events;
        EXPECT_EQ(port.EventTask()->state(), tEventTask::State::Dispatching);
        EXPECT_EQ(port.Close(), 0);
        char buffer[4];
        EXPECT_EQ(port.Read(buffer, sizeof buffer), -4);
    });
    ASSERT_EQ(port.Open(), 0);
    pty.write("x");
    EXPECT_TRUE(waitFor([&] { return events == 1; }, 2s));
    EXPECT_EQ(port.EventTask()->state(), tEventTask::State::Parked);
    pty.write("y");
    runLoopFor(100ms);
    EXPECT_EQ(events, 1);

    // Closed and opened again inside one handler: the port goes on.
    std::string received;
    port.setOnDataAvail([&](QObject*, int32_t inBound) {
        char buffer[16];
        received.append(buffer, static_cast<size_t>(std::max(port.Read(buffer, static_cast<uint16_t>(inBound)), 0)));
        if (received == "ya") {
            ASSERT_EQ(port.Close(), 0);
            ASSERT_EQ(port.Open(), 0);
        }
    });
    // "x", taken from the device but left unread, went with the closed
    // line, as a closed port's buffers go; "y", sent while it was closed,
    // waits in the pseudo-terminal.
    ASSERT_EQ(port.Open(), 0);
    pty.write("a");
    ASSERT_TRUE(waitFor([&] { return received == "ya"; }, 2s)) << received;
    pty.write("b");
    EXPECT_TRUE(waitFor([&] { return received == "yab"; }, 2s)) << received;
}

TEST_F(ComPortTest, DestructionEndsCleanlyWithAnEventPendingOrFromAHandler) {
    {
        auto owner = std::make_unique<QObject>();
        auto* doomed = new tComPort(owner.get());
        doomed->PortDevices().SetDevicePath(1, pty.slavePath());
        doomed->setComport(Com1);
        doomed->setOnDataAvail([](QObject*, int32_t) { FAIL() << "served after destruction"; });
        ASSERT_EQ(doomed->Open(), 0);
        pty.write("x");
        ASSERT_TRUE(waitUntilQueued(*doomed, 1)) << "an event must be pending";
        owner.reset();
        runLoopFor(50ms);
        EXPECT_EQ(port.Open(), 0) << "the device must be free again";
        port.Close();
    }
    {
        std::vector<std::string> reported;
        auto* doomed = new tComPort(nullptr);
        doomed->setDispatchHook([&](std::exception_ptr error) { reported.push_back(error ? "error" : "ok"); });
        doomed->PortDevices().SetDevicePath(1, pty.slavePath());
        doomed->setComport(Com1);
        int calls = 0;
        doomed->setOnDataAvail([&](QObject* sender, int32_t) {
            ++calls;
            delete sender;
        });
        ASSERT_EQ(doomed->Open(), 0);
        pty.write("y");
        EXPECT_TRUE(waitFor([&] { return calls == 1; }, 2s));
        runLoopFor(50ms);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(reported, std::vector<std::string>{"ok"});
        EXPECT_EQ(port.Open(), 0) << "the device must be free again";
    }
}

// Every handler runs on the main thread, one event after the other and in
// the order the bytes came; a loop that a handler runs itself (a message
// box) does not let the next event in before the handler has returned, and
// a loop that runs outside any handler (a dialog) serves events as usual.
TEST_F(ComPortTest, HandlersRunOnTheMainThreadOneAtATimeAlsoInModalLoops) {
    const int mainThread = platform::currentThreadId();
    std::string received;
    int depth = 0;
    int deepest = 0;
    bool innerLoopRan = false;
    port.setOnDataAvail([&](QObject*, int32_t inBound) {
        EXPECT_EQ(platform::currentThreadId(), mainThread);
        deepest = std::max(deepest, ++depth);
        char buffer[64];
        const int n = port.Read(buffer, static_cast<uint16_t>(std::min(inBound, 64)));
        received.append(buffer, static_cast<size_t>(std::max(n, 0)));
        if (received.find('1') != std::string::npos && !innerLoopRan) {
            innerLoopRan = true;
            pty.write("2");  // arrives while this handler's own loop runs
            runLoopFor(200ms);
            EXPECT_EQ(received.find('2'), std::string::npos) << "an event came in while a handler ran";
        }
        --depth;
    });
    ASSERT_EQ(port.Open(), 0);
    pty.write("1");
    ASSERT_TRUE(waitFor([&] { return received.find('2') != std::string::npos; }, 5s)) << received;
    EXPECT_EQ(received, "12");
    EXPECT_EQ(deepest, 1);

    // A modal dialog's loop, outside any handler.
    QDialog dialog;
    QTimer::singleShot(0, &dialog, [&] { pty.write("345"); });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
        if (received.size() >= 5)
            dialog.accept();
    });
    poll.start(5);
    QTimer::singleShot(5000, &dialog, &QDialog::reject);
    EXPECT_EQ(dialog.exec(), QDialog::Accepted) << "no event was served while the dialog ran";
    EXPECT_EQ(received, "12345");
    EXPECT_EQ(deepest, 1);
}

// A burst longer than one read, then silence: the tail must not wait for
// the device to send again, neither what the device still holds nor what
// the port took from it for a handler that reads less each time. (Each
// round on a fresh pseudo-terminal: a second burst this long into the same
// one blocks the writer until someone reads.)
TEST_F(ComPortTest, BurstTailArrivesWithoutFurtherInput) {
    std::string burst;
    for (int i = 0; i < 10000; ++i)
        burst += static_cast<char>('A' + i % 26);
    for (const int chunk : {4096, 100}) {
        SCOPED_TRACE(chunk);
        PtyPair device;
        tComPort burstPort(nullptr);
        burstPort.PortDevices().SetDevicePath(1, device.slavePath());
        burstPort.setComport(Com1);
        std::string received;
        int events = 0;
        burstPort.setOnDataAvail([&](QObject*, int32_t inBound) {
            ++events;
            std::vector<char> buffer(static_cast<size_t>(chunk));
            const int n = burstPort.Read(buffer.data(), static_cast<uint16_t>(std::min(inBound, chunk)));
            received.append(buffer.data(), static_cast<size_t>(std::max(n, 0)));
        });
        ASSERT_EQ(burstPort.Open(), 0);
        device.write(burst);
        EXPECT_TRUE(waitFor([&] { return received.size() == burst.size(); }, 5s)) << received.size();
        EXPECT_TRUE(received == burst) << "in order, each byte once";
        EXPECT_GE(events, static_cast<int>(burst.size()) / chunk);
    }
}

TEST_F(ComPortTest, UnreadBytesDoNotMakeTheLoopSpin) {
    const std::vector<std::pair<const char*, tonDataAvail>> handlers = {
        {"unset", {}},
        {"reads nothing", [](QObject*, int32_t) {}},
    };
    for (const auto& [name, handler] : handlers) {
        SCOPED_TRACE(name);
        PtyPair device;
        tComPort idle(nullptr);
        idle.PortDevices().SetDevicePath(1, device.slavePath());
        idle.setComport(Com1);
        idle.setOnDataAvail(handler);
        ASSERT_EQ(idle.Open(), 0);
        device.write(std::string(100, 'x'));
        tEventTask* task = idle.EventTask();
        ASSERT_TRUE(waitFor([&] { return task->dispatchCount() > 0; }, 2s));
        runLoopFor(100ms);

        const double cpuBefore = mainThreadCpuMs();
        const uint64_t dispatches = task->dispatchCount();
        runLoopFor(2s);
        EXPECT_LT(mainThreadCpuMs() - cpuBefore, 100.0);
        EXPECT_EQ(task->dispatchCount(), dispatches);

        device.write("y");
        EXPECT_TRUE(waitFor([&] { return task->dispatchCount() == dispatches + 1; }, 2s));
        runLoopFor(100ms);
        EXPECT_EQ(task->dispatchCount(), dispatches + 1);
        EXPECT_EQ(idle.InBound(), 101);
    }
}

// More unread bytes than the line keeps: the loop stops watching the device
// instead of spinning on it, and a read outside any event makes it watch
// again, so that what the device still holds is reported in order.
TEST_F(ComPortTest, AFullLineBufferIsWatchedAgainAfterARead) {
    std::string sent;
    for (int i = 0; sent.size() < platform::kInputQueueSize + 2000; ++i)
        sent += std::to_string(i) + ",";
    int events = 0;
    port.setOnDataAvail([&](QObject*, int32_t) { ++events; });
    ASSERT_EQ(port.Open(), 0);
    pty.write(sent);
    ASSERT_TRUE(waitFor([&] { return port.InBound() == static_cast<int32_t>(sent.size()); }, 5s));
    runLoopFor(100ms);
    const double cpuBefore = mainThreadCpuMs();
    const int eventsBefore = events;
    runLoopFor(2s);
    EXPECT_LT(mainThreadCpuMs() - cpuBefore, 100.0);
    EXPECT_EQ(events, eventsBefore);

    std::string received;
    port.setOnDataAvail([&](QObject*, int32_t inBound) {
        char buffer[platform::kInputQueueSize];
        const int32_t n = port.Read(buffer, static_cast<uint16_t>(std::min<int32_t>(inBound, sizeof buffer)));
        received.append(buffer, static_cast<size_t>(std::max(n, 0)));
    });
    char first[platform::kInputQueueSize];  // all that the line keeps
    ASSERT_EQ(port.Read(first, sizeof first), static_cast<int32_t>(sizeof first));
    received.append(first, sizeof first);
    EXPECT_TRUE(waitFor([&] { return received.size() == sent.size(); }, 5s)) << received.size();
    EXPECT_EQ(received, sent);
}

TEST_F(ComPortTest, RemovedDeviceIsReopenedWhenItReturns) {
    QTemporaryDir folder;
    const std::string link = folder.filePath("ttyDEMO").toStdString();
    testing_support::linkDevice(pty.slavePath(), link);
    port.PortDevices().SetDevicePath(1, link);
    std::string received;
    int events = 0;
    readInto(received, events);
    ASSERT_EQ(port.Open(), 0);
    port.setBaudrate(14400);
    pty.write("one ");
    ASSERT_TRUE(waitFor([&] { return received == "one "; }, 5s));

    // Unplugged, and its name gone with it, as a by-id link goes: the
    // freed terminal number may meanwhile be another program's.
    testing_support::linkDevice(folder.filePath("gone").toStdString(), link);
    pty.closeMaster();
    runLoopFor(200ms);
    const double cpuBefore = mainThreadCpuMs();
    const long wakeUpsBefore = mainThreadWakeUps();
    runLoopFor(1s);
    EXPECT_LT(mainThreadCpuMs() - cpuBefore, 50.0);
    EXPECT_LE(mainThreadWakeUps() - wakeUpsBefore, 2) << "the device is waited for quietly";
    EXPECT_TRUE(port.isOpen());
    port.setBaudrate(19200);  // while it is away

    PtyPair replugged;
    testing_support::linkDevice(replugged.slavePath(), link);
    ASSERT_TRUE(waitFor([&] { return testing_support::observeLine(replugged.master()).baud == 19200u; }, 5s))
        << "reopened with the line settings last set";
    replugged.write("two");
    EXPECT_TRUE(waitFor([&] { return received == "one two"; }, 5s));
    EXPECT_TRUE(port.SendString("k"));
    EXPECT_EQ(replugged.readSent(1, 5s), "k");
}

// Close must not wait for a removed device to come back. Here it comes back
// only after ten seconds, so a Close that waited for it would take that
// long; the bound leaves a busy machine ample room.
TEST_F(ComPortTest, CloseEndsTheWaitForARemovedDevice) {
    QTemporaryDir folder;
    const std::string link = folder.filePath("ttyDEMO").toStdString();
    const std::string standIn = folder.filePath("gone").toStdString();
    testing_support::writeFile(standIn, "");
    testing_support::linkDevice(pty.slavePath(), link);
    port.PortDevices().SetDevicePath(1, link);
    ASSERT_EQ(port.Open(), 0);

    // While the device is away its name leads to a plain file, so that the
    // port's first attempt to reopen it shows: from then on it waits.
    const OpenWatch attempts(standIn);
    testing_support::linkDevice(standIn, link);
    pty.closeMaster();
    ASSERT_TRUE(waitFor([&] { return attempts.wait(0ms); }, 10s)) << "the port does not wait for the device";

    PtyPair returning;
    std::atomic<bool> closed{false};
    std::thread comeBack([&] {
        for (int i = 0; i < 1000 && !closed; ++i)
            std::this_thread::sleep_for(10ms);
        if (!closed) {
            try {
                testing_support::linkDevice(returning.slavePath(), link);
            } catch (const std::exception&) {
                // then Close never ends, and the test's time limit shows it
            }
        }
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(port.Close(), 0);
    const qint64 elapsed = clock.elapsed();
    closed = true;
    comeBack.join();
    EXPECT_LT(elapsed, 2000);
}

}  // namespace
