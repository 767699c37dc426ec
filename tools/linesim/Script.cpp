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

std::string demoCallLine(unsigned sequence) {
    static const std::array<const char*, 6> callers = {"0301234567", "04087654321",  "08912345678",
                                                       "",           "017612345678", "0221987654"};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%d.%m.%y %H:%M:%S", &local);
    const char* caller = callers[sequence % callers.size()];
    char line[128];
    std::snprintf(line, sizeof line, "%s  %02u  %-14s  %02u\r\n", stamp, sequence % 4 + 1,
                  *caller ? caller : "unbekannt", 20 + sequence % 7);
    return line;
}

}  // namespace linesim
