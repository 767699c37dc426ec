// The serial port component: one port, its line settings, reading, sending,
// and the watch that serves the port's events from the main thread's event
// loop.
#pragma once

#include "platform/Result.h"
#include "rtl/ComCodes.h"

#include <QObject>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

class QSocketNotifier;

namespace platform {
class Line;
class NetworkLine;
class SerialLine;
}  // namespace platform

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

// Watches an open line from the main thread's event loop, whichever loop
// runs (modal dialogs and message boxes included), and dispatches each event
// to the port's handlers as it comes: one event at a time, in order. While a
// handler runs, further events wait for it, also when it runs a loop of its
// own. No thread, no polling: nothing runs while nothing arrives.
class tEventTask {
public:
    enum class State { NotStarted, Waiting, Dispatching, Parked };

    explicit tEventTask(tComPort* port);
    ~tEventTask();
    tEventTask(const tEventTask&) = delete;
    tEventTask& operator=(const tEventTask&) = delete;

    // Open: start watching `line`.
    void Resume(platform::Line* line);
    // Close: stop watching; the line may go right after. Also from inside
    // a handler, whose dispatch then ends with it.
    void Park();

    // After a read outside a dispatch: a full line buffer may have room
    // again.
    void LineRead();

    State state() const;
    // Dispatches since construction (for tests and benchmarks).
    uint64_t dispatchCount() const { return dispatches_; }

private:
    std::unique_ptr<QSocketNotifier> watch(int descriptor, uint32_t (platform::Line::*take)());
    // What the event thread's body did for each event, run by the loop when
    // a watched descriptor is ready: take the line's events and dispatch
    // them to the port's handlers.
    void Execute(QSocketNotifier* notifier, uint32_t (platform::Line::*take)());
    void rewatch();

    tComPort* FPort;
    platform::Line* FLine = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;         // the line's watch descriptor
    std::unique_ptr<QSocketNotifier> controlNotifier_;  // its control descriptor, if any
    State state_ = State::NotStarted;
    bool dispatching_ = false;
    uint64_t dispatches_ = 0;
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
    // ApplySettings: the line cannot have these settings. The platform's own
    // code for it, positive as every refusal of the device is.
    static constexpr int32_t kSettingsRefused = EINVAL;
    // The events Open asks the device for.
    static constexpr uint32_t kOpenEventMask = EV_RXCHAR | EV_TXEMPTY | EV_RLSD | EV_ERR | EV_RING | EV_RX80FULL;
    static constexpr size_t kMaxSendLength = 65535;

    explicit tComPort(QObject* owner);
    ~tComPort() override;

    int32_t Open();
    int32_t Close();
    int32_t ApplySettings();
    int32_t Read(char* buffer, uint16_t count);
    // Bytes that onDataAvail left unread on a network connection, to hold
    // the peer back, are announced once more (a connection announces bytes
    // once, when they arrive). A serial device is never held back.
    void ReannounceWaiting();
    // Sends `text` to the device one character at a time, with a pause of
    // 20 ms after each (also after a refused one; a refused character drops
    // the rest of its text). The pauses run on the event loop's timer, so
    // received bytes are served while a text goes out; a text sent before
    // the last one is out waits its turn. False, and nothing sent, when the
    // port is closed or the text longer than kMaxSendLength, and false when
    // the device refused the first character at once; true when the text
    // was taken. Closing the port drops what was not sent yet.
    bool SendString(const std::string& text);
    // Characters taken by SendString and not yet handed to the device.
    size_t SendPending() const;
    // The pause after each character (tests make it long).
    void setCharacterPause(std::chrono::milliseconds pause) { FSendTimer.setInterval(pause); }
    void DispatchEvents(uint32_t mask);

    bool isOpen() const { return FHandle != nullptr; }
    // "COM1:" to "COM9:" for Com1 to Com9.
    std::string DeviceName() const;
    // The device files the port names stand for (the settings' "Ports").
    rtl::TPortDevices& PortDevices() { return FPortDevices; }
    const rtl::TPortDevices& PortDevices() const { return FPortDevices; }
    // The device file, or the network address, that Open uses, as the
    // settings give it.
    std::string DevicePath() const { return FPortDevices.DevicePath(DeviceName()); }
    // True while the open port is a network connection.
    bool isNetwork() const { return FNetwork != nullptr; }
    // Open waits for a serial device that is not there yet, as for one that
    // was unplugged, instead of failing (a run nobody can answer a dialog in).
    void setWaitForDevice(bool wait) { FWaitForDevice = wait; }
    // False while the open port's serial device is away.
    bool devicePresent() const;
    // Why the last Open failed (the system's errno; 0 after a success), so
    // that the user can be told.
    const platform::Status& LastOpenError() const { return FLastOpenError; }
    // After a failed Open: what is wrong with the port's network address
    // (a German phrase); empty when that was not the reason.
    const std::string& AddressProblem() const { return FAddressProblem; }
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
    // A network connection ended: the bytes read so far were all of it,
    // the next ones come from a new connection. Called after onDataAvail
    // has had the connection's last bytes.
    const TNotifyEvent& onLineEnd() const { return FonLineEnd; }
    void setOnLineEnd(TNotifyEvent handler) { FonLineEnd = std::move(handler); }
    void setOnDataBufferFull(TNotifyEvent handler);

    tEventTask* EventTask() { return &FEventTask; }

    // Called after every dispatch of an event, once its handlers have
    // returned and further events may come: with the exception that ended
    // the dispatch, or with null when the handlers returned normally. So the
    // application can tell a failure streak from its end and report it once
    // (a message box shown here does not hold up reception). Without a hook
    // the exception is reported on stderr.
    using DispatchHook = std::function<void(std::exception_ptr error)>;
    void setDispatchHook(DispatchHook hook) { FDispatchHook = std::move(hook); }
    const DispatchHook& dispatchHook() const { return FDispatchHook; }

    // EV_* bits for the platform's events.
    static uint32_t comEvents(uint32_t lineEvents);
    // DispatchEvents, and onLineEnd when `lineEnded`, with the exception
    // that ended the dispatch, if any.
    std::exception_ptr dispatchGuarded(uint32_t mask, bool lineEnded = false);
    // A network line's changes of state since the last call, one stderr
    // line each (connected, lost, refused and why).
    void reportLineState() const;

private:
    template <typename T>
    void storeAndApply(T& field, T value);
    // The platform events that an EV_* mask asks for, as far as a handler
    // wants them.
    uint32_t lineEvents(uint32_t mask) const;
    void updateLineEvents();
    void applyOnOpen();
    // One character of the texts waiting to be sent, then the pause; true
    // when the device took it.
    bool sendNextCharacter();
    // Keeps the line that `opened` holds, as FHandle and as `kind`, and why
    // it did not open; false then.
    template <typename LineKind>
    bool adopt(platform::Result<std::unique_ptr<LineKind>> opened, LineKind*& kind);

    std::unique_ptr<platform::Line> FHandle;    // null while closed
    platform::SerialLine* FSerial = nullptr;    // FHandle when it is a serial device
    platform::NetworkLine* FNetwork = nullptr;  // FHandle when it is a network connection
    int32_t FStopBits = 10;
    int32_t FDatabits = 8;
    int32_t FBaudrate = 38400;
    tParity FParity = p_None;
    tPort FComport = Com2;
    uint32_t FTxQueueSize = 0;
    uint32_t FEventMask = 0;  // EV_* bits asked for while open
    rtl::TPortDevices FPortDevices;
    platform::Status FLastOpenError;
    std::string FAddressProblem;
    std::string FSettingsRefusal;
    tonDataAvail FonDataAvail;
    TNotifyEvent FonRing;
    TNotifyEvent FonDataBufferFull;
    TNotifyEvent FonLineEnd;
    DispatchHook FDispatchHook;
    // Texts taken by SendString, the first one partly sent; the timer runs
    // the pause after each character.
    std::deque<std::string> FSendQueue;
    size_t FSentOfFirst = 0;
    QTimer FSendTimer;
    bool FWaitForDevice = false;
    tEventTask FEventTask{this};
};
