#include "serial/uComPort.h"

#include "platform/NetworkLine.h"
#include "platform/SerialLine.h"
#include "rtl/StderrLine.h"
#include "serial/PortDiagnosis.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QtGlobal>

#include <cerrno>
#include <chrono>
#include <numeric>
#include <optional>

namespace {

// The pause after each character sent, so that slow devices keep up.
constexpr auto kCharacterPause = std::chrono::milliseconds(20);

void reportDispatch(const tComPort::DispatchHook& hook, const std::exception_ptr& error) {
    if (hook) {
        hook(error);
        return;
    }
    if (!error)
        return;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        rtl::ReportOnStderr(e.what());
    } catch (...) {
        rtl::ReportOnStderr("Unbekannter Fehler");
    }
}

// Stop bits given as stop bits times ten; none for other values, which the
// device refuses.
std::optional<platform::StopBits> stopBitsOf(int32_t stopBits) {
    switch (stopBits) {
    case 10:
        return platform::StopBits::One;
    case 15:
        return platform::StopBits::OneAndHalf;
    case 20:
        return platform::StopBits::Two;
    default:
        return std::nullopt;
    }
}

std::optional<platform::Parity> parityOf(tParity parity) {
    switch (parity) {
    case p_None:
        return platform::Parity::None;
    case p_Odd:
        return platform::Parity::Odd;
    case p_Even:
        return platform::Parity::Even;
    case p_mark:
        return platform::Parity::Mark;
    case p_space:
        return platform::Parity::Space;
    }
    return std::nullopt;
}

// The first of the five settings that no line can have, in words for the
// user: the setting, its value and what is possible; empty when the record
// is sound.
std::string firstRefusal(const tPortSettings& s) {
    const auto refusal = [](const char* name, int32_t value, const char* possible) {
        return std::string(name) + " = " + std::to_string(value) + " (" + possible + ")";
    };
    if (s.Baudrate <= 0)
        return refusal("Baudrate", s.Baudrate, "sie muss größer als 0 sein");
    if (s.Databits < 5 || s.Databits > 8)
        return refusal("Datenbits", s.Databits, "möglich sind 5 bis 8");
    if (!parityOf(s.Parity))
        return refusal("Parität", s.Parity, "möglich sind 0 bis 4");
    if (!stopBitsOf(s.StopBits))
        return refusal("Stoppbits", s.StopBits, "möglich sind 10, 15 und 20");
    if (s.StopBits == 15 && s.Databits != 5)
        return refusal("Stoppbits", s.StopBits, "1,5 Stoppbits gibt es nur bei 5 Datenbits");
    if (s.StopBits == 20 && s.Databits == 5)
        return refusal("Stoppbits", s.StopBits, "2 Stoppbits gibt es nicht bei 5 Datenbits");
    return {};
}

// The settings as the line takes them, each refused one replaced by what
// the line has now.
platform::LineSettings soundParts(const tPortSettings& s, platform::LineSettings current) {
    if (s.Baudrate > 0)
        current.baudRate = s.Baudrate;
    if (s.Databits >= 5 && s.Databits <= 8)
        current.dataBits = s.Databits;
    if (const auto parity = parityOf(s.Parity))
        current.parity = *parity;
    if (const auto stopBits = stopBitsOf(s.StopBits)) {
        const platform::LineSettings withStopBits{current.baudRate, current.dataBits, current.parity, *stopBits};
        if (platform::isValid(withStopBits))
            current.stopBits = *stopBits;
    }
    if (!platform::isValid(current))                 // the line's own stop bits do not fit the new data bits
        current.stopBits = platform::StopBits::One;  // fits every data-bit count
    return current;
}

// EV_* bits and the platform's events that stand for the same.
struct EventPair {
    uint32_t comEvent;
    uint32_t lineEvent;
};
constexpr EventPair kEventPairs[] = {
    {EV_RXCHAR, platform::kBytesReceived},
    {EV_RX80FULL, platform::kInputNearlyFull},
    {EV_RING, platform::kRing},
    {EV_RLSD, platform::kCarrier},
};

}  // namespace

// ---- tEventTask ----------------------------------------------------------

tEventTask::tEventTask(tComPort* port) : FPort(port) {}

tEventTask::~tEventTask() = default;

void tEventTask::Resume(platform::Line* line) {
    FLine = line;
    notifier_ = watch(line->watchDescriptor(), &platform::Line::takeEvents);
    if (line->controlDescriptor() >= 0)
        controlNotifier_ = watch(line->controlDescriptor(), &platform::Line::takeControlEvents);
    state_ = State::Waiting;
}

std::unique_ptr<QSocketNotifier> tEventTask::watch(int descriptor, uint32_t (platform::Line::*take)()) {
    auto notifier = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
    QSocketNotifier* const watched = notifier.get();
    QObject::connect(watched, &QSocketNotifier::activated, watched, [this, watched, take] { Execute(watched, take); });
    return notifier;
}

void tEventTask::Park() {
    // Qt lets a notifier go inside its own signal, so Close may come from a
    // handler.
    notifier_.reset();
    controlNotifier_.reset();
    FLine = nullptr;
    state_ = State::Parked;
}

void tEventTask::LineRead() {
    if (!dispatching_)
        rewatch();
}

tEventTask::State tEventTask::state() const {
    return dispatching_ && state_ == State::Waiting ? State::Dispatching : state_;
}

// Both descriptors are watched again once no handler runs; the watch
// descriptor not while the line's buffer is full, which only a read ends.
void tEventTask::rewatch() {
    if (notifier_)
        notifier_->setEnabled(!FLine->bufferFull());
    if (controlNotifier_)
        controlNotifier_->setEnabled(true);
}

void tEventTask::Execute(QSocketNotifier* notifier, uint32_t (platform::Line::*take)()) {
    if (dispatching_) {
        // A handler runs a loop of its own (a message box, a dialog): the
        // event waits until the handler has returned.
        notifier->setEnabled(false);
        return;
    }
    const uint32_t events = (FLine->*take)();
    FPort->reportLineState();
    if (events == 0) {
        rewatch();
        return;
    }
    ++dispatches_;
    dispatching_ = true;
    const QPointer<tComPort> alive(FPort);
    // A copy: a handler may destroy the port, and its hook with it.
    const tComPort::DispatchHook hook = FPort->dispatchHook();
    const std::exception_ptr error =
        FPort->dispatchGuarded(tComPort::comEvents(events), (events & platform::kConnectionEnded) != 0);
    if (alive) {  // a handler may destroy the port, and this with it
        dispatching_ = false;
        rewatch();
    }
    reportDispatch(hook, error);
}

// ---- tComPort ------------------------------------------------------------

tComPort::tComPort(QObject* owner) : QObject(owner) {
    FSendTimer.setSingleShot(true);
    FSendTimer.setInterval(kCharacterPause);
    connect(&FSendTimer, &QTimer::timeout, this, [this] { sendNextCharacter(); });
}

tComPort::~tComPort() {
    Close();
}

std::string tComPort::DeviceName() const {
    std::string name = rtl::comPortName(1);
    name[3] = static_cast<char>('1' + FComport);  // past Com9 this names no port
    return name;
}

uint32_t tComPort::comEvents(uint32_t lineEvents) {
    uint32_t events = 0;
    for (const EventPair& pair : kEventPairs)
        if (lineEvents & pair.lineEvent)
            events |= pair.comEvent;
    return events;
}

// Ring and carrier cost a thread that watches the modem lines, a nearly
// full queue a query per event: they are asked for only while a handler
// wants them (no handler takes carrier).
uint32_t tComPort::lineEvents(uint32_t mask) const {
    uint32_t wanted = mask;
    if (!FonRing)
        wanted &= ~EV_RING;
    if (!FonDataBufferFull)
        wanted &= ~EV_RX80FULL;
    wanted &= ~EV_RLSD;
    // The end of a network connection is always asked for while open: the
    // received data must not join a line across two connections.
    uint32_t events = mask != 0 ? uint32_t{platform::kConnectionEnded} : 0u;
    for (const EventPair& pair : kEventPairs)
        if (wanted & pair.comEvent)
            events |= pair.lineEvent;
    return events;
}

void tComPort::updateLineEvents() {
    if (isOpen())
        FHandle->setEventMask(lineEvents(FEventMask));
}

void tComPort::setOnRing(TNotifyEvent handler) {
    FonRing = std::move(handler);
    updateLineEvents();
}

void tComPort::setOnDataBufferFull(TNotifyEvent handler) {
    FonDataBufferFull = std::move(handler);
    updateLineEvents();
}

int32_t tComPort::Open() {
    if (isOpen())
        return kAlreadyOpen;
    const rtl::TPortTarget target = FPortDevices.Target(DeviceName());
    FAddressProblem = target.problem;
    if (target.kind == rtl::TPortTarget::Kind::Malformed) {
        FLastOpenError = platform::Status(EINVAL);
        return kPlatformFailed;
    }
    if (target.kind == rtl::TPortTarget::Kind::Network) {
        // Opens at once; the connection comes in the background, and line
        // settings have no meaning here.
        if (!adopt(platform::NetworkLine::open(target.network), FNetwork))
            return kPlatformFailed;
        FSettingsRefusal.clear();
    } else {
        if (target.devicePath.empty()) {
            FLastOpenError = platform::Status(ENODEV);
            return kPlatformFailed;
        }
        if (!adopt(FWaitForDevice ? platform::SerialLine::openOrAwait(target.devicePath)
                                  : platform::SerialLine::open(target.devicePath),
                   FSerial))
            return kPlatformFailed;
        applyOnOpen();
    }
    FEventMask = kOpenEventMask;
    updateLineEvents();
    FTxQueueSize = platform::kTransmitQueueSize;
    FEventTask.Resume(FHandle.get());
    return kOk;
}

template <typename LineKind>
bool tComPort::adopt(platform::Result<std::unique_ptr<LineKind>> opened, LineKind*& kind) {
    FLastOpenError = opened.status();
    if (!opened.ok())
        return false;
    kind = opened.value().get();
    FHandle = std::move(opened.value());
    return true;
}

// A stored record that the line refuses as a whole must not cost the sound
// settings in it (a bad data-bit count would keep the baud rate at the
// device's own): those are applied, and what was refused is kept for the
// user to hear of.
void tComPort::applyOnOpen() {
    FSettingsRefusal.clear();
    if (ApplySettings() != kSettingsRefused)
        return;
    FSettingsRefusal = firstRefusal(Settings());
    if (const auto current = FSerial->readSettings(); current.ok())
        FSerial->applySettings(soundParts(Settings(), current.value()));
}

int32_t tComPort::Close() {
    if (!isOpen())
        return kNotOpen;
    FEventMask = 0;
    FEventTask.Park();
    FSendQueue.clear();
    FSentOfFirst = 0;
    FSerial = nullptr;
    FNetwork = nullptr;
    FHandle.reset();
    return kOk;
}

int32_t tComPort::ApplySettings() {
    if (!isOpen())
        return kNotOpen;
    if (!FSerial)
        return kOk;  // a network connection has no line settings
    const std::optional<platform::Parity> parity = parityOf(FParity);
    const std::optional<platform::StopBits> stopBits = stopBitsOf(FStopBits);
    if (!parity || !stopBits)
        return kSettingsRefused;
    // The platform's error code, as the device's refusal is told.
    return FSerial->applySettings({FBaudrate, FDatabits, *parity, *stopBits}).error();
}

int32_t tComPort::Read(char* buffer, uint16_t count) {
    if (!isOpen())
        return kNotOpen;
    const int n = FHandle->read(buffer, count);
    FEventTask.LineRead();
    return n < 0 ? kReadIncomplete : n;
}

void tComPort::ReannounceWaiting() {
    if (FNetwork)
        FNetwork->reportWaitingAgain();
}

bool tComPort::SendString(const std::string& text) {
    if (!isOpen() || text.size() > kMaxSendLength)
        return false;
    if (text.empty())
        return true;
    FSendQueue.push_back(text);
    // The pause after the last character sent may still run: the first
    // character of this text waits for its end.
    if (FSendTimer.isActive())
        return true;
    return sendNextCharacter();
}

bool tComPort::sendNextCharacter() {
    if (FSendQueue.empty() || !isOpen())
        return false;
    const std::string& text = FSendQueue.front();
    const bool accepted = FHandle->write(&text[FSentOfFirst], 1) == 1;
    ++FSentOfFirst;
    if (!accepted || FSentOfFirst == text.size()) {
        FSendQueue.pop_front();
        FSentOfFirst = 0;
    }
    FSendTimer.start();  // the pause after this character, refused or not
    return accepted;
}

size_t tComPort::SendPending() const {
    const size_t queued = std::accumulate(FSendQueue.begin(), FSendQueue.end(), size_t{0},
                                          [](size_t sum, const std::string& text) { return sum + text.size(); });
    return queued - FSentOfFirst;
}

bool tComPort::devicePresent() const {
    return FSerial == nullptr || FSerial->present();
}

int32_t tComPort::InBound() const {
    if (!isOpen())
        return kNotOpen;
    const int waiting = FHandle->inQueue();
    return waiting < 0 ? kPlatformFailed : waiting;
}

uint32_t tComPort::SendBufferFree() const {
    if (!isOpen())
        return 0;
    const int waiting = FHandle->outQueue();
    return FTxQueueSize - static_cast<uint32_t>(waiting < 0 ? 0 : waiting);
}

template <typename T>
void tComPort::storeAndApply(T& field, T value) {
    field = value;
    ApplySettings();
}

void tComPort::setDatabits(int32_t value) {
    storeAndApply(FDatabits, value);
}
void tComPort::setStopBits(int32_t value) {
    storeAndApply(FStopBits, value);
}
void tComPort::setBaudrate(int32_t value) {
    storeAndApply(FBaudrate, value);
}
void tComPort::setParity(tParity value) {
    storeAndApply(FParity, value);
}
void tComPort::setComport(tPort value) {
    storeAndApply(FComport, value);
}

tPortSettings tComPort::Settings() const {
    return {FComport, FBaudrate, FStopBits, FDatabits, FParity};
}

void tComPort::StoreSettings(const tPortSettings& settings) {
    FComport = settings.Comport;
    FBaudrate = settings.Baudrate;
    FStopBits = settings.StopBits;
    FDatabits = settings.Databits;
    FParity = settings.Parity;
}

void tComPort::DispatchEvents(uint32_t mask) {
    if (!isOpen())
        return;  // an event that arrives after Close
    if ((mask & EV_RING) && FonRing)
        FonRing(this);
    if ((mask & EV_RXCHAR) && FonDataAvail) {
        // The query also stands for clearing a line error; Linux keeps none.
        // onRing may have closed the port: then nothing is waiting.
        const int waiting = isOpen() ? FHandle->inQueueAtEvent() : 0;
        FonDataAvail(this, waiting < 0 ? 0 : waiting);
    }
    if ((mask & EV_RX80FULL) && FonDataBufferFull)
        FonDataBufferFull(this);
}

std::exception_ptr tComPort::dispatchGuarded(uint32_t mask, bool lineEnded) {
    try {
        DispatchEvents(mask);
        // A handler may have closed the port meanwhile.
        if (lineEnded && isOpen() && FonLineEnd)
            FonLineEnd(this);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

void tComPort::reportLineState() const {
    if (!FNetwork)
        return;
    for (const platform::NetworkReport& report : FNetwork->takeReports())
        rtl::ReportOnStderr(DeviceName() + " " + DescribeNetworkReport(report));
}
