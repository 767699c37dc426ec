// One open serial device over POSIX termios.
//
// This is the only place that talks to the kernel about serial lines; the
// port component in serial/ sees nothing but this interface. Every call is
// made on the main thread except waitEvent() and awaitReturn(), which belong
// to the port's event thread, and cancelWait(), which may come from anywhere.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

// The events a wait can report, with the values the rest of the program
// already uses for them.
enum SerialEvent : uint32_t {
    EV_RXCHAR = 0x0001,    // bytes are waiting to be read
    EV_TXEMPTY = 0x0004,   // never reported: nothing in this program needs it
    EV_RLSD = 0x0020,      // carrier detect changed (only with modem-status waits)
    EV_ERR = 0x0080,       // never reported: line errors are not visible through termios
    EV_RING = 0x0100,      // ring indicator (only with modem-status waits)
    EV_RX80FULL = 0x0400,  // the input queue is at least 80 % full
};

// The four line settings, in the codes the port component hands over.
struct LineSettings {
    int32_t baudRate = 0;  // bits per second, any positive rate
    uint8_t byteSize = 8;  // data bits, 5 to 8
    uint8_t parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
    uint8_t stopBits = 0;  // 0 one, 1 one and a half (5 data bits only), 2 two
};

// Size of the kernel's input buffer for a tty (the n_tty line discipline).
constexpr int kInputQueueSize = 4096;
// Linux reports no transmit queue size; this is the figure the port uses.
constexpr uint32_t kTransmitQueueSize = 4096;

class ModemStatusWatch;

class SerialLine {
public:
    enum class WaitResult { Events, Cancelled, Removed };

    // Opens `path` for exclusive, raw, byte-exact use. Returns null and sets
    // errno-style `error` when the path does not exist, is no tty, or is in
    // use by anyone (this process included).
    static std::unique_ptr<SerialLine> open(const std::string& path, int& error);
    ~SerialLine();

    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    // Line settings. apply() returns 0 or a positive errno; a refused record
    // leaves the settings in force unchanged.
    bool readSettings(LineSettings& out) const;
    int applySettings(const LineSettings& settings);

    // Bytes waiting to be read / to be sent, or -1 when the query fails.
    int inQueue() const;
    int outQueue() const;

    // Reads what is waiting, up to `count`: 0..count, or -1 on failure.
    // Never blocks.
    int read(char* buffer, size_t count);
    // Hands one byte to the driver; false when the output buffer is full or
    // the device is gone. Never blocks.
    bool transmitChar(char c);

    // Which events waitEvent() may report. A mask of 0 ends a pending wait
    // at once with an empty mask, and every later wait, until a mask is set
    // again.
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
    bool watchDevice();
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
    std::unique_ptr<ModemStatusWatch> modemWatch_;
};

}  // namespace platform
