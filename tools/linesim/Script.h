// The script that the simulated device plays: byte chunks and pauses.
//
//   # a comment
//   send 12.03.26 10:15 01 0301234567 21\r\n
//   pause 250
//   close
//
// `send` writes its text as one chunk; \r \n \t \0 \\ and \xHH stand for
// the bytes they name, everything else for itself. `close` ends a network
// connection (the script goes on with the next one); on a pseudo-terminal
// it does nothing.
//
// In demo mode the device plays calls in a loop instead, line by line, in
// one of the formats of real devices (DemoFormat).
#pragma once

#include <ctime>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace linesim {

struct Step {
    enum class Kind { Send, Pause, Close } kind;
    std::string bytes;   // Send
    int milliseconds{};  // Pause
};

// Throws std::runtime_error naming the line that cannot be read.
std::vector<Step> parseScript(std::istream& in);
std::string unescape(const std::string& text);

enum class DemoFormat {
    Text,         // a call log line per call, CR LF
    CallMonitor,  // a home router's call monitor: RING, CALL, CONNECT, DISCONNECT; LF
    Modem,        // a caller-ID modem: RING and the caller's block, or +CLIP; CR LF
    Smdr,         // a telephone system's comma-separated record per finished call; CR LF
};

// "text", "callmonitor", "modem", "smdr".
std::optional<DemoFormat> demoFormatNamed(const std::string& name);

// The pace the demo's pauses are given at (--interval scales them).
constexpr int kDemoPaceMs = 3000;

struct DemoLine {
    std::string text;  // with its line end
    int pauseMs;       // until the next line, at kDemoPaceMs
};

// The lines a device of one format sends, call after call, in a loop.
class Demo {
public:
    explicit Demo(DemoFormat format);
    // The next line, stamped with `now`.
    DemoLine next(std::time_t now);

    // What a demo is made of. A line is made from the time it is made and
    // the number of its call in the demo (counting from 0).
    struct Moment {
        std::time_t now;
        unsigned call;
    };
    struct Beat {
        std::function<std::string(const Moment&)> line;
        int pauseMs;
    };
    using Call = std::vector<Beat>;

private:
    std::vector<Call> calls_;
    size_t call_ = 0;
    size_t beat_ = 0;
    unsigned callNumber_ = 0;
};

}  // namespace linesim
