// Names in settings files and version resources compare without regard to
// the case of ASCII letters; every other byte compares as it is.
#pragma once

#include <algorithm>
#include <string_view>

namespace rtl {

constexpr char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool sameTextIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

}  // namespace rtl
