// One open serial device over POSIX termios, served from the event loop.
//
// This is the only place that talks to the kernel about serial lines; the
// port component in serial/ sees nothing but this interface. Every call is
// made on the main thread; the modem-line watch (ring, carrier) keeps a
// thread of its own while it is asked for.
#pragma once

#include "platform/Line.h"
#include "platform/Result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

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

class FileWatch;
class ModemStatusWatch;

// A device that disappears (unplugged, its path gone) is waited for without
// a sound: the folders on its path are watched, and once the path leads to
// a device again it is reopened with the same line settings. Meanwhile
// reads and writes fail and nothing is reported.
class SerialLine final : public Line {
public:
    // Opens `path` for exclusive, raw, byte-exact use. Fails when the path
    // does not exist (ENOENT), may not be opened (EACCES), is no tty
    // (ENOTTY), or is in use by anyone, this process included (EBUSY).
    static Result<std::unique_ptr<SerialLine>> open(const std::string& path);
    // The same, but a device that is not there yet (no such path, no such
    // device) is waited for as an unplugged one is: the line opens away and
    // comes present when the device appears.
    static Result<std::unique_ptr<SerialLine>> openOrAwait(const std::string& path);
    ~SerialLine() override;

    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    // Line settings. A refused record (EINVAL for what a UART cannot do)
    // leaves the settings in force unchanged. While the device is away the
    // settings are kept for its return.
    Result<LineSettings> readSettings() const;
    Status applySettings(const LineSettings& settings);

    // False while the device is away.
    bool present() const { return present_; }

    int watchDescriptor() const override { return fd_; }
    int controlDescriptor() const override { return controlFd_; }
    void setEventMask(uint32_t mask) override;
    uint32_t takeEvents() override;
    uint32_t takeControlEvents() override;
    bool bufferFull() const override { return aheadEnd_ - aheadBegin_ == sizeof ahead_; }
    int inQueue() const override;
    int inQueueAtEvent() const override;
    int outQueue() const override;
    int read(char* buffer, size_t count) override;
    int write(const char* bytes, size_t count) override;

private:
    SerialLine(std::string path, int fd);
    Status createControl();
    void updateModemWatch();
    uint32_t readAhead();
    size_t buffered() const { return aheadEnd_ - aheadBegin_; }
    int systemQueue() const;
    void deviceRemoved();
    void tryReturn();
    void watchForReturn();
    uint32_t queueEvents() const;

    std::string path_;
    // The device; while it is away, a stand-in that never becomes readable
    // under the same number, so that the event loop can keep watching it.
    int fd_ = -1;
    bool present_ = true;
    int standInFd_ = -1;  // eventfd that is never written: the stand-in
    int controlFd_ = -1;  // wakeFd_ and, while the device is away, returnWatch_
    int wakeFd_ = -1;     // eventfd: the modem watch has news, or a read left bytes
    uint32_t eventMask_ = 0;
    // Each wake-up reads what the system holds at once, so that the handler
    // needs no question how much waits and the read is the one call per
    // chunk; the handler's reads are served from here.
    char ahead_[kInputQueueSize];
    size_t aheadBegin_ = 0;
    size_t aheadEnd_ = 0;
    bool lastReadFilledRoom_ = false;  // the system may hold more than was read ahead
    bool leftOver_ = false;            // a full read left bytes here: they are reported again
    // The last settings in force, for a reopen.
    LineSettings settings_{};
    std::unique_ptr<ModemStatusWatch> modemWatch_;
    bool modemLinesUnsupported_ = false;
    std::unique_ptr<FileWatch> returnWatch_;  // while the device is away
};

}  // namespace platform
