#include "serial/uComPort.h"

#include "platform/SerialLine.h"
#include "platform/SerialNames.h"
#include "platform/ThreadId.h"

#include <QMetaObject>
#include <QtGlobal>

#include <chrono>
#include <system_error>

namespace {

// The pause after each character sent, so that slow devices keep up.
constexpr auto kCharacterPause = std::chrono::milliseconds(20);

tComPort::DispatchHook& dispatchHook() {
    static tComPort::DispatchHook hook;
    return hook;
}

void reportDispatch(const std::exception_ptr& error) {
    if (dispatchHook()) {
        dispatchHook()(error);
        return;
    }
    if (!error)
        return;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        qWarning("port event handler failed: %s", e.what());
    } catch (...) {
        qWarning("port event handler failed");
    }
}

// The device's code for stop bits given as stop bits times ten. Other values
// go through unchanged (in one byte), for the device to refuse.
uint8_t stopBitsCode(int32_t stopBits) {
    switch (stopBits) {
    case 10: return 0;
    case 15: return 1;
    case 20: return 2;
    default: return static_cast<uint8_t>(stopBits);
    }
}

}  // namespace

// ---- tEventTask ----------------------------------------------------------

tEventTask::tEventTask(tComPort* port) : FPort(port), thread_([this] { Execute(); }) {}

tEventTask::~tEventTask() {
    {
        std::lock_guard lock(mutex_);
        terminateRequested_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void tEventTask::Resume(platform::SerialLine* handle) {
    {
        std::lock_guard lock(mutex_);
        FPortHandle = handle;
        state_ = State::Waiting;
    }
    changed_.notify_all();
}

void tEventTask::Park() {
    std::unique_lock lock(mutex_);
    FPortHandle = nullptr;
    pendingHandOverId_ = 0;  // drops a hand-over the main thread has not served
    changed_.notify_all();
    changed_.wait(lock, [this] { return state_ != State::Waiting && state_ != State::HandingOver; });
}

tEventTask::State tEventTask::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

bool tEventTask::beginHandOver(uint64_t id) const {
    std::lock_guard lock(mutex_);
    return id != 0 && id == pendingHandOverId_;
}

void tEventTask::endHandOver(uint64_t id) {
    {
        std::lock_guard lock(mutex_);
        if (id != pendingHandOverId_)
            return;
        pendingHandOverId_ = 0;
    }
    changed_.notify_all();
}

platform::SerialLine* tEventTask::waitUntilRunnable() {
    std::unique_lock lock(mutex_);
    while (!terminateRequested_ && FPortHandle == nullptr) {
        if (state_ != State::NotStarted)  // never opened yet: not parked
            state_ = State::Parked;
        changed_.notify_all();
        changed_.wait(lock);
    }
    if (terminateRequested_)
        return nullptr;
    state_ = State::Waiting;
    return FPortHandle;
}

void tEventTask::Execute() {
    threadId_ = platform::currentThreadId();
    while (platform::SerialLine* handle = waitUntilRunnable()) {
        switch (handle->waitEvent(FEventMask)) {
        case platform::SerialLine::WaitResult::Events:
            handOver(handle);
            break;
        case platform::SerialLine::WaitResult::Cancelled:
            break;
        case platform::SerialLine::WaitResult::Removed:
            // Nothing is handed over while the device is gone; reception
            // resumes by itself once it is back.
            handle->awaitReturn();
            break;
        }
    }
    std::lock_guard lock(mutex_);
    state_ = State::Ended;
    changed_.notify_all();
}

void tEventTask::handOver(platform::SerialLine* handle) {
    std::unique_lock lock(mutex_);
    if (terminateRequested_ || FPortHandle != handle)
        return;  // closed meanwhile
    const uint64_t id = ++lastHandOverId_;
    pendingHandOverId_ = id;
    state_ = State::HandingOver;
    ++handOvers_;
    lock.unlock();

    // Served by whichever event loop the main thread runs, modal ones
    // included. If the port is destroyed first, Qt drops the call with it.
    tComPort* port = FPort;
    const uint32_t mask = FEventMask;
    QMetaObject::invokeMethod(
        port, [port, id, mask] { port->serveHandOver(id, mask); }, Qt::QueuedConnection);

    lock.lock();
    changed_.wait(lock, [&] { return pendingHandOverId_ != id || terminateRequested_; });
    if (state_ == State::HandingOver)
        state_ = State::Waiting;
}

// ---- tComPort ------------------------------------------------------------

tComPort::tComPort(QObject* owner) : QObject(owner) {
    try {
        FEventTask = std::make_unique<tEventTask>(this);
    } catch (const std::system_error&) {
        // Without a thread the component exists but cannot be opened.
    }
}

tComPort::~tComPort() {
    Close();
    FEventTask.reset();
}

void tComPort::setDispatchHook(DispatchHook hook) {
    dispatchHook() = std::move(hook);
}

std::string tComPort::DeviceName() const {
    std::string name = "COM1:";
    name[3] = static_cast<char>('1' + FComport);
    return name;
}

int32_t tComPort::Open() {
    if (isOpen())
        return kAlreadyOpen;
    const std::string path = platform::serialDevicePath(DeviceName());
    if (path.empty() || !FEventTask)
        return kPlatformFailed;
    int error = 0;
    FHandle = platform::SerialLine::open(path, error);
    if (!FHandle)
        return kPlatformFailed;
    ApplySettings();  // a device that refuses them keeps its own
    FHandle->setEventMask(kOpenEventMask);
    FTxQueueSize = platform::kTransmitQueueSize;
    FEventTask->Resume(FHandle.get());
    return kOk;
}

int32_t tComPort::Close() {
    if (!isOpen())
        return kNotOpen;
    FHandle->setEventMask(0);
    FEventTask->Park();
    FHandle.reset();
    return kOk;
}

int32_t tComPort::ApplySettings() {
    if (!isOpen())
        return kNotOpen;
    platform::LineSettings settings;
    if (!FHandle->readSettings(settings))
        return kPlatformFailed;
    settings.baudRate = FBaudrate;
    settings.parity = FParity;
    settings.byteSize = static_cast<uint8_t>(FDatabits);
    settings.stopBits = stopBitsCode(FStopBits);
    return FHandle->applySettings(settings);
}

int32_t tComPort::Read(char* buffer, uint16_t count) {
    if (!isOpen())
        return kNotOpen;
    const int n = FHandle->read(buffer, count);
    return n < 0 ? kReadIncomplete : n;
}

bool tComPort::SendString(const std::string& text) {
    if (!isOpen() || text.size() > kMaxSendLength)
        return false;
    for (char c : text) {
        const bool accepted = FHandle->transmitChar(c);
        std::this_thread::sleep_for(kCharacterPause);
        if (!accepted)
            return false;
    }
    return true;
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

void tComPort::setDatabits(int32_t value) { storeAndApply(FDatabits, value); }
void tComPort::setStopBits(int32_t value) { storeAndApply(FStopBits, value); }
void tComPort::setBaudrate(int32_t value) { storeAndApply(FBaudrate, value); }
void tComPort::setParity(tParity value) { storeAndApply(FParity, value); }
void tComPort::setComport(tPort value) { storeAndApply(FComport, value); }

void tComPort::DispatchEvents(uint32_t mask) {
    if (!isOpen())
        return;  // a hand-over that arrives after Close
    if ((mask & platform::EV_RING) && FonRing)
        FonRing(this);
    if ((mask & platform::EV_RXCHAR) && FonDataAvail) {
        // The query also stands for clearing a line error; Linux keeps none.
        // onRing may have closed the port: then nothing is waiting.
        const int waiting = isOpen() ? FHandle->inQueue() : 0;
        FonDataAvail(this, waiting < 0 ? 0 : waiting);
    }
    if ((mask & platform::EV_RX80FULL) && FonDataBufferFull)
        FonDataBufferFull(this);
}

void tComPort::serveHandOver(uint64_t id, uint32_t mask) {
    if (!FEventTask->beginHandOver(id))
        return;  // dropped by Close
    std::exception_ptr error;
    try {
        DispatchEvents(mask);
    } catch (...) {
        error = std::current_exception();
    }
    FEventTask->endHandOver(id);
    reportDispatch(error);
}
