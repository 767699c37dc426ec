// The reader of one port's records: turns each completed line into the
// events of the calls it reports. The router's call monitor, caller-ID
// modems and the comma-separated call records of telephone systems (SMDR,
// Asterisk's Master.csv) are understood; in Auto each line is recognised by
// itself, so a mixed or unknown stream stays safe, and a line of no known
// format is a text line.
#pragma once

#include "records/CallEvent.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TCallRecords {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // A RING or a caller-ID line this long after the last RING starts a new
    // call.
    static constexpr std::chrono::seconds kRingGap{8};

    explicit TCallRecords(TLineFormat format = TLineFormat::Auto, Clock clock = {});

    TLineFormat Format() const { return format_; }
    void SetFormat(TLineFormat format) { format_ = format; }

    // One completed line, without its line end: the events it makes (often
    // none: a modem's DATE, a blank line).
    std::vector<TCallEvent> Read(std::string_view line);
    // The same into `events`, which it empties first: a reader of many lines
    // keeps one vector.
    void Read(std::string_view line, std::vector<TCallEvent>& events);
    // The stream ended (a connection closed): a caller-ID block read so far
    // is announced, and the calls under way are forgotten.
    std::vector<TCallEvent> EndOfStream();

private:
    // A call-monitor call under way: what its records said so far.
    struct MonitorCall {
        TCallEvent event;
        bool answered = false;
        bool rang = false;  // its RING was read
    };
    // Calls whose end never came are forgotten beyond this many.
    static constexpr size_t kMaxCallsUnderWay = 32;
    // The caller-ID block of the modem's current call.
    struct ModemCall {
        std::string id;
        std::chrono::steady_clock::time_point lastRing;
        int rings = 0;
        bool announced = false;
        bool numberKnown = false;
        TCallEvent ringing;
    };

    bool readCallMonitor(std::string_view line, std::vector<TCallEvent>& events);
    MonitorCall& monitorCall(std::string_view id, bool starts);
    bool readModem(std::string_view line, std::vector<TCallEvent>& events);
    bool readSmdr(std::string_view line, std::vector<TCallEvent>& events);
    bool readAsterisk(std::string_view line, std::vector<TCallEvent>& events);
    ModemCall& modemCall();
    void announceModemCall(std::vector<TCallEvent>& events);

    TLineFormat format_;
    Clock clock_;
    std::vector<MonitorCall> monitorCalls_;
    std::optional<ModemCall> modem_;
    unsigned modemCalls_ = 0;
};
