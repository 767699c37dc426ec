#include "rtl/StderrLine.h"

#include "platform/Files.h"

namespace rtl {

namespace {

constexpr std::string_view kPrefix = "Kalvorin: ";
constexpr int kStderr = 2;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::string stderrLine(std::string_view text) {
    std::string line(kPrefix);
    bool blankBefore = false;
    for (const char c : text) {
        if (isBlank(c)) {
            blankBefore = true;
            continue;
        }
        if (blankBefore && line.size() > kPrefix.size())
            line += ' ';
        blankBefore = false;
        line += c;
    }
    line += '\n';
    return line;
}

void ReportOnStderr(std::string_view text) {
    // One write for the whole line, so that lines of several threads or
    // processes do not mix. When stderr is gone the line has nowhere to go.
    platform::writeAll(kStderr, stderrLine(text));
}

}  // namespace rtl
