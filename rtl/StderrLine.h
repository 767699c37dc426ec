// The program's one way to stderr: what a run without a display, a user
// service's journal or a terminal shows.
#pragma once

#include <string>
#include <string_view>

namespace rtl {

// Writes `text` as one line with "Kalvorin: " before it. Line breaks and
// other runs of blanks inside become one space; none lead or trail. The
// bytes are written as they are.
void ReportOnStderr(std::string_view text);

// The line ReportOnStderr writes for `text`, its line end included.
std::string stderrLine(std::string_view text);

}  // namespace rtl
