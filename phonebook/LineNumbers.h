// The places in a received line that may be telephone numbers.
#pragma once

#include <string_view>
#include <vector>

// Numbers longer than this (an international prefix and the fifteen digits
// the world's numbering plan allows) are no telephone numbers.
constexpr size_t kMaxNumberDigits = 17;

// Every run of digits, with a "+" right before it, and every run together
// with the runs that follow it across the separators of written numbers
// (" ", "-", "/", parentheses: "030 1234567", "030/123 45-67",
// "(030) 1234567", "+49 (0)30 1234567"), in order of their start. Runs
// bound to a neighbour by ":", "." or "," are parts of a time, a date or an
// amount ("09:31", "14.05.24", "0,12") and left out. The end of a number
// that opens with "+" or an area code ("1234567" in "040 1234567") is no
// local number of its own; its short groups may still be extensions.
std::vector<std::string_view> NumberCandidates(std::string_view line);
