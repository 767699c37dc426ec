// The serial port component: one port, its line settings, reading, sending,
// and an event thread that hands each port event to the main thread.
#pragma once

#include "platform/Result.h"
#include "rtl/ComCodes.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform {
class SerialLine;
}

enum tPort : uint8_t { Com1, Com2, Com3, Com4, Com5, Com6, Com7, Com8, Com9 };
enum tParity : uint8_t { p_None, p_Odd, p_Even, p_mark, p_space };

// The five line settings as the setup dialog hands them back.
struct tPortSettings {
    tPort Comport = Com2;
    int32_t Baudrate = 38400;
    int32_t StopBits = 10;
    int32_t Databits = 8;
    tParity Parity = p_None;
    bool operator==(const tPortSettings&) const = default;
};

using TNotifyEvent = std::function<void(QObject* sender)>;
using tonDataAvail = std::function<void(QObject* sender, int32_t inBound)>;

class tComPort;

// Waits for port events and hands each one to the main thread, synchronously:
// the next wait begins only after the handlers have returned.
class tEventTask {
public:
    enum class State { NotStarted, Waiting, HandingOver, Parked, Ended };

    // Starts the thread, which stays in NotStarted until the first Resume.
    explicit tEventTask(tComPort* port);
    // Ends the thread and waits for it. The port must be parked or never
    // started (the component closes the port first).
    ~tEventTask();

    // Open: start waiting on `handle`.
    void Resume(platform::SerialLine* handle);
    // Close, after the handle's pending wait was cancelled: returns once the
    // thread no longer uses the handle. A hand-over still queued for the main
    // thread is dropped; this never needs the main thread.
    void Park();

    State state() const;
    // Hand-overs posted since construction (for tests and benchmarks).
    uint64_t handOverCount() const { return handOvers_; }
    // The thread's id in the kernel, for CPU and wake-up figures.
    int threadId() const { return threadId_; }

    // Main thread, serving a hand-over: true when hand-over `id` is still
    // wanted; endHandOver lets the thread go on.
    bool beginHandOver(uint64_t id) const;
    void endHandOver(uint64_t id);

private:
    void Execute();
    platform::SerialLine* waitUntilRunnable();
    void handOver(platform::SerialLine* handle);

    tComPort* FPort;
    platform::SerialLine* FPortHandle = nullptr;  // guarded by mutex_
    uint32_t FEventMask = 0;                      // event thread only

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = State::NotStarted;
    bool terminateRequested_ = false;
    uint64_t lastHandOverId_ = 0;
    uint64_t pendingHandOverId_ = 0;  // 0: the thread waits for no hand-over
    std::atomic<uint64_t> handOvers_{0};
    std::atomic<int> threadId_{0};
    std::thread thread_;
};

class tComPort : public QObject {
    Q_OBJECT
public:
    // Result codes of the integer operations.
    static constexpr int32_t kOk = 0;
    static constexpr int32_t kReadIncomplete = -1;
    static constexpr int32_t kPlatformFailed = -2;
    static constexpr int32_t kAlreadyOpen = -3;
    static constexpr int32_t kNotOpen = -4;
    // The events Open asks the device for.
    static constexpr uint32_t kOpenEventMask = EV_RXCHAR | EV_TXEMPTY | EV_RLSD | EV_ERR | EV_RING | EV_RX80FULL;
    static constexpr size_t kMaxSendLength = 65535;

    explicit tComPort(QObject* owner);
    ~tComPort() override;

    int32_t Open();
    int32_t Close();
    int32_t ApplySettings();
    int32_t Read(char* buffer, uint16_t count);
    bool SendString(const std::string& text);
    void DispatchEvents(uint32_t mask);

    bool isOpen() const { return FHandle != nullptr; }
    // "COM1:" to "COM9:" for Com1 to Com9.
    std::string DeviceName() const;
    // The device files the port names stand for (the settings' "Ports").
    rtl::TPortDevices& PortDevices() { return FPortDevices; }
    const rtl::TPortDevices& PortDevices() const { return FPortDevices; }
    // The device file that Open uses.
    std::string DevicePath() const { return FPortDevices.DevicePath(DeviceName()); }
    // Why the last Open failed (the system's errno; 0 after a success), so
    // that the user can be told.
    const platform::Status& LastOpenError() const { return FLastOpenError; }
    // After Open: the stored setting that the line refused, in words
    // ("Datenbits = 3 (möglich sind 5 bis 8)"); the others were applied.
    // Empty when the line took them all.
    const std::string& SettingsRefusal() const { return FSettingsRefusal; }

    int32_t InBound() const;
    uint32_t SendBufferFree() const;

    int32_t Databits() const { return FDatabits; }
    int32_t StopBits() const { return FStopBits; }
    int32_t Baudrate() const { return FBaudrate; }
    tParity Parity() const { return FParity; }
    tPort Comport() const { return FComport; }
    void setDatabits(int32_t value);
    void setStopBits(int32_t value);
    void setBaudrate(int32_t value);
    void setParity(tParity value);
    void setComport(tPort value);
    // All five at once, into the fields only: an open device keeps its line
    // settings until the next Open.
    tPortSettings Settings() const;
    void StoreSettings(const tPortSettings& settings);

    const TNotifyEvent& onRing() const { return FonRing; }
    const tonDataAvail& onDataAvail() const { return FonDataAvail; }
    const TNotifyEvent& onDataBufferFull() const { return FonDataBufferFull; }
    void setOnRing(TNotifyEvent handler);
    void setOnDataAvail(tonDataAvail handler) { FonDataAvail = std::move(handler); }
    void setOnDataBufferFull(TNotifyEvent handler) { FonDataBufferFull = std::move(handler); }

    tEventTask* EventTask() const { return FEventTask.get(); }

    // Called on the main thread after every hand-over that reached the
    // handlers: with the exception that ended the dispatch, or with null when
    // the handlers returned normally. So the application can tell a failure
    // streak from its end and report it once.
    using DispatchHook = std::function<void(std::exception_ptr error)>;
    static void setDispatchHook(DispatchHook hook);

    // Main thread: runs hand-over `id` posted by the event thread.
    void serveHandOver(uint64_t id, uint32_t mask);

    // EV_* bits for the platform's events.
    static uint32_t comEvents(uint32_t lineEvents);

private:
    template <typename T>
    void storeAndApply(T& field, T value);
    // The platform events that an EV_* mask asks for, as far as a handler
    // wants them.
    uint32_t lineEvents(uint32_t mask) const;
    void applyOnOpen();

    std::unique_ptr<platform::SerialLine> FHandle;  // null while closed
    int32_t FStopBits = 10;
    int32_t FDatabits = 8;
    int32_t FBaudrate = 38400;
    tParity FParity = p_None;
    tPort FComport = Com2;
    uint32_t FTxQueueSize = 0;
    uint32_t FEventMask = 0;  // EV_* bits asked for while open
    rtl::TPortDevices FPortDevices;
    platform::Status FLastOpenError;
    std::string FSettingsRefusal;
    tonDataAvail FonDataAvail;
    TNotifyEvent FonRing;
    TNotifyEvent FonDataBufferFull;
    std::unique_ptr<tEventTask> FEventTask;
};
