// One open serial device over POSIX termios.
//
// This is the only place that talks to the kernel about serial lines; the
// port component in serial/ sees nothing but this interface. Every call is
// made on the main thread except waitEvent() and awaitReturn(), which belong
// to the port's event thread.
#pragma once

#include "platform/Result.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

// What a wait can report, as bits.
enum SerialEvent : uint32_t {
    kBytesReceived = 1u << 0,    // bytes are waiting to be read
    kInputNearlyFull = 1u << 1,  // the input queue is at least 80 % full
    kRing = 1u << 2,             // the ring indicator changed
    kCarrier = 1u << 3,          // carrier detect changed
};
// Ring and carrier need a thread of their own that watches the modem lines;
// it runs only while the mask asks for one of them.
constexpr uint32_t kModemLineEvents = kRing | kCarrier;

enum class Parity : uint8_t { None, Odd, Even, Mark, Space };
enum class StopBits : uint8_t { One, OneAndHalf, Two };

struct LineSettings {
    int32_t baudRate = 0;  // bits per second, any positive rate
    int32_t dataBits = 8;  // 5 to 8
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;  // one and a half with 5 data bits only, two with 6 to 8
    bool operator==(const LineSettings&) const = default;
};

// Whether a UART can do these settings; a driver refuses the others.
bool isValid(const LineSettings& settings);

// Size of the kernel's input buffer for a tty (the n_tty line discipline).
constexpr int kInputQueueSize = 4096;
// Linux reports no transmit queue size; this is the figure the port uses.
constexpr uint32_t kTransmitQueueSize = 4096;

class ModemStatusWatch;

class SerialLine {
public:
    enum class WaitResult { Events, Cancelled, Removed };

    // Opens `path` for exclusive, raw, byte-exact use. Fails when the path
    // does not exist (ENOENT), may not be opened (EACCES), is no tty
    // (ENOTTY), or is in use by anyone, this process included (EBUSY).
    static Result<std::unique_ptr<SerialLine>> open(const std::string& path);
    ~SerialLine();

    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    // Line settings. A refused record (EINVAL for what a UART cannot do)
    // leaves the settings in force unchanged.
    Result<LineSettings> readSettings() const;
    Status applySettings(const LineSettings& settings);

    // Bytes waiting to be read / to be sent, or -1 when the query fails.
    int inQueue() const;
    int outQueue() const;

    // Reads what is waiting, up to `count`: 0..count, or -1 on failure.
    // Never blocks.
    int read(char* buffer, size_t count);
    // Hands one byte to the driver; false when the output buffer is full or
    // the device is gone. Never blocks.
    bool transmitChar(char c);

    // Which SerialEvent bits waitEvent() may report. A mask of 0 ends a
    // pending wait at once with an empty mask, and every later wait, until a
    // mask is set again.
    void setEventMask(uint32_t mask);

    // Event thread: blocks until an event of the mask occurs (Events, with
    // `events` filled), the wait is cancelled (Cancelled, empty mask) or
    // the device disappears (Removed).
    WaitResult waitEvent(uint32_t& events);
    // Event thread, after Removed: blocks until the device path can be
    // opened again and has been reopened with the same line settings (true),
    // or until the wait is cancelled (false).
    bool awaitReturn();

private:
    SerialLine(std::string path, int fd);
    Status watchDevice();
    bool registerDevice();
    void updateModemWatch(uint32_t mask);
    bool consumeWakeup();
    uint32_t pendingEvents(uint32_t mask) const;

    std::string path_;
    int fd_ = -1;       // the device; its number never changes while open
    int epollFd_ = -1;  // watches fd_ (edge-triggered) and wakeFd_
    int wakeFd_ = -1;   // eventfd: ends a pending wait
    std::atomic<uint32_t> eventMask_{0};
    // Set when a read took bytes since the last wait began: a wait that
    // finds bytes still waiting then reports them at once instead of
    // waiting for the next arrival.
    std::atomic<bool> readSinceWait_{false};
    // The last settings in force, for a reopen by the event thread.
    mutable std::mutex settingsMutex_;
    LineSettings settings_{};
    // Event thread only: started and stopped by the wait as the mask asks.
    std::unique_ptr<ModemStatusWatch> modemWatch_;
    bool modemLinesUnsupported_ = false;
};

}  // namespace platform
