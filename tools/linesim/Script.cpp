#include "tools/linesim/Script.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace linesim {
namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string unescape(const std::string& text) {
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            bytes += text[i];
            continue;
        }
        const char code = text[++i];
        switch (code) {
        case 'r':
            bytes += '\r';
            break;
        case 'n':
            bytes += '\n';
            break;
        case 't':
            bytes += '\t';
            break;
        case '0':
            bytes += '\0';
            break;
        case 'x':
            if (i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
                bytes += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
                i += 2;
                break;
            }
            throw std::runtime_error("bad \\x escape");
        default:
            bytes += code;
            break;
        }
    }
    return bytes;
}

std::vector<Step> parseScript(std::istream& in) {
    std::vector<Step> steps;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        try {
            if (line.rfind("send ", 0) == 0) {
                steps.push_back({Step::Kind::Send, unescape(line.substr(5)), 0});
            } else if (line.rfind("pause ", 0) == 0) {
                const int ms = std::stoi(line.substr(6));
                if (ms < 0)
                    throw std::runtime_error("negative pause");
                steps.push_back({Step::Kind::Pause, {}, ms});
            } else if (line == "close") {
                steps.push_back({Step::Kind::Close, {}, 0});
            } else {
                throw std::runtime_error("unknown step");
            }
        } catch (const std::exception& e) {
            throw std::runtime_error("script line " + std::to_string(number) + ": " + e.what());
        }
    }
    return steps;
}

namespace {

using Moment = Demo::Moment;
using Beat = Demo::Beat;
using Call = Demo::Call;

// The pause after a call, before the next one begins.
constexpr int kBetweenCallsMs = 6000;

std::string localTime(std::time_t when, const char* format) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

// "15.12.26 10:20:31  04  0301234567      23" and CR LF.
std::string callLogLine(unsigned sequence, std::time_t now) {
    static const std::array<const char*, 6> callers = {"0301234567", "04087654321",  "08912345678",
                                                       "",           "017612345678", "0221987654"};
    const char* caller = callers[sequence % callers.size()];
    char line[128];
    std::snprintf(line, sizeof line, "%s  %02u  %-14s  %02u\r\n", localTime(now, "%d.%m.%y %H:%M:%S").c_str(),
                  sequence % 4 + 1, *caller ? caller : "unbekannt", 20 + sequence % 7);
    return line;
}

std::vector<Call> textCalls() {
    return {{{[](const Moment& moment) { return callLogLine(moment.call, moment.now); }, kDemoPaceMs}}};
}

// "15.12.26 10:20:31;RING;0;01761234567;030732456;SIP0;" and LF.
Beat monitorEvent(const std::string& event, int pauseMs) {
    return {[event](const Moment& moment) { return localTime(moment.now, "%d.%m.%y %H:%M:%S") + ";" + event + ";\n"; },
            pauseMs};
}

// The router answers to 030732456 and 030732457 on SIP0 and SIP1; its
// phones are extension 4 (ISDN), 10 and 11 (DECT) and 20 (SIP).
std::vector<Call> callMonitorCalls() {
    return {
        // answered
        {monitorEvent("RING;0;01761234567;030732456;SIP0", 4000), monitorEvent("CONNECT;0;10;01761234567", 5000),
         monitorEvent("DISCONNECT;0;83", kBetweenCallsMs)},
        // missed
        {monitorEvent("RING;0;04087654321;030732457;SIP1", 7000), monitorEvent("DISCONNECT;0;0", kBetweenCallsMs)},
        // outgoing
        {monitorEvent("CALL;1;4;030732456;08912345678;SIP0", 3000), monitorEvent("CONNECT;1;4;08912345678", 6000),
         monitorEvent("DISCONNECT;1;247", kBetweenCallsMs)},
        // a second call while the first rings, each answered on its own phone
        {monitorEvent("RING;0;0221987654;030732456;SIP0", 2000),
         monitorEvent("RING;1;01521234567;030732457;SIP1", 2000), monitorEvent("CONNECT;0;10;0221987654", 2000),
         monitorEvent("CONNECT;1;11;01521234567", 5000), monitorEvent("DISCONNECT;0;52", 3000),
         monitorEvent("DISCONNECT;1;71", kBetweenCallsMs)},
        // withheld
        {monitorEvent("RING;2;;030732456;SIP0", 4000), monitorEvent("CONNECT;2;20;", 5000),
         monitorEvent("DISCONNECT;2;41", kBetweenCallsMs)},
        // one ring
        {monitorEvent("RING;0;06912345678;030732456;SIP0", 1000), monitorEvent("DISCONNECT;0;0", kBetweenCallsMs)},
    };
}

// A German ring: one second on, four off.
constexpr int kRingCycleMs = 5000;

// A modem's line and CR LF.
Beat modemLine(const std::string& text, int pauseMs) {
    return {[text](const Moment&) { return text + "\r\n"; }, pauseMs};
}

// "DATE = 1215", "TIME = 1020": when the call came, in the caller's block.
Beat modemTime(const std::string& key, const char* format) {
    return {[key, format](const Moment& moment) { return key + " = " + localTime(moment.now, format) + "\r\n"; }, 0};
}

// The call goes on ringing `rings` times, until it is answered or gives up.
void ringOn(Call& call, int rings) {
    for (int ring = 0; ring < rings; ++ring)
        call.push_back(modemLine("RING", kRingCycleMs));
    call.back().pauseMs = kBetweenCallsMs;
}

// The caller's block comes after the first ring. NMBR "P" is a withheld
// number, "O" one the network does not pass on.
Call callerIdCall(const std::string& number, const std::string& name, int rings) {
    Call call = {modemLine("RING", 1500),          modemLine("", 0),
                 modemTime("DATE", "%m%d"),        modemTime("TIME", "%H%M"),
                 modemLine("NMBR = " + number, 0), modemLine("NAME = " + name, kRingCycleMs - 1500)};
    ringOn(call, rings);
    return call;
}

// Set to +CLIP, the modem names the number (type 129: not international)
// before the first ring.
Call clipCall(const std::string& number, int rings) {
    Call call = {modemLine("+CLIP: \"" + number + "\",129,\"\",,\"\",0", 1000)};
    ringOn(call, rings);
    return call;
}

std::vector<Call> modemCalls() {
    return {callerIdCall("01761234567", "ERIKA MUSTERMANN", 3), callerIdCall("P", "P", 2),
            callerIdCall("04087654321", "HANS MEIER", 2), callerIdCall("O", "O", 3), clipCall("03012345678", 3)};
}

// What a telephone system's call record tells of a finished call, beside
// its times and its call id.
struct CallRecord {
    int ringSeconds;
    int talkSeconds;      // 0: nobody answered
    std::string parties;  // caller,direction,called number,dialled number,account,is internal
    std::string devices;  // party1 device,party1 name,party2 device,party2 name,hold time,park time
};

constexpr unsigned kFirstCallId = 1000123;

// "00:01:23"
std::string durationText(int seconds) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

// "2026/12/15 10:20:31,00:01:23,5,01761234567,I,203,203,,0,1000123,0,E203,Anna Schmidt,T9001,Line 1.1,0,0" and
// CR LF, made as the call ends: it began ringing its ring and talk time before.
Beat smdrRecord(const CallRecord& record, int pauseMs) {
    return {[record](const Moment& moment) {
                const std::time_t start = moment.now - record.ringSeconds - record.talkSeconds;
                return localTime(start, "%Y/%m/%d %H:%M:%S") + "," + durationText(record.talkSeconds) + "," +
                       std::to_string(record.ringSeconds) + "," + record.parties + "," +
                       std::to_string(kFirstCallId + moment.call) + ",0," + record.devices + "\r\n";
            },
            pauseMs};
}

// Extensions 203 to 205 (devices E203 to E205) on the lines 1.1 to 1.3 of
// trunks T9001 to T9003.
std::vector<Call> smdrCalls() {
    return {
        {smdrRecord({5, 83, "01761234567,I,203,203,,0", "E203,Anna Schmidt,T9001,Line 1.1,0,0"}, 5000)},
        {smdrRecord({18, 0, "04087654321,I,204,204,,0", "E204,Jonas Weber,T9002,Line 1.2,0,0"}, 8000)},
        {smdrRecord({4, 247, "203,O,08912345678,08912345678,,0", "E203,Anna Schmidt,T9001,Line 1.1,0,0"}, 4000)},
        {smdrRecord({3, 312, "0221987654,I,205,205,,0", "E205,Lukas Becker,T9003,Line 1.3,25,0"}, 9000)},
        {smdrRecord({7, 46, ",I,203,203,,0", "E203,Anna Schmidt,T9001,Line 1.1,0,0"}, 6000)},
        {smdrRecord({2, 42, "204,O,203,203,,1", "E204,Jonas Weber,E203,Anna Schmidt,0,0"}, 3000)},
        {smdrRecord({6, 128, "205,O,06912345678,06912345678,4711,0", "E205,Lukas Becker,T9002,Line 1.2,0,0"}, 7000)},
    };
}

std::vector<Call> callsOf(DemoFormat format) {
    switch (format) {
    case DemoFormat::CallMonitor:
        return callMonitorCalls();
    case DemoFormat::Modem:
        return modemCalls();
    case DemoFormat::Smdr:
        return smdrCalls();
    case DemoFormat::Text:
        break;
    }
    return textCalls();
}

}  // namespace

std::optional<DemoFormat> demoFormatNamed(const std::string& name) {
    static const std::array<std::pair<const char*, DemoFormat>, 4> formats = {{{"text", DemoFormat::Text},
                                                                               {"callmonitor", DemoFormat::CallMonitor},
                                                                               {"modem", DemoFormat::Modem},
                                                                               {"smdr", DemoFormat::Smdr}}};
    for (const auto& [formatName, format] : formats)
        if (name == formatName)
            return format;
    return std::nullopt;
}

Demo::Demo(DemoFormat format) : calls_(callsOf(format)) {}

DemoLine Demo::next(std::time_t now) {
    const Beat& beat = calls_[call_][beat_];
    DemoLine line{beat.line({now, callNumber_}), beat.pauseMs};
    if (++beat_ == calls_[call_].size()) {
        beat_ = 0;
        call_ = (call_ + 1) % calls_.size();
        ++callNumber_;
    }
    return line;
}

}  // namespace linesim
