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
#pragma once

#include <istream>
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

// One realistic line of a telephone system's call log.
std::string demoCallLine(unsigned sequence);

}  // namespace linesim
