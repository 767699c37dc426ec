// Line settings through Linux termios2. Kept apart from <termios.h>, which
// cannot share a translation unit with <asm/termbits.h>.
#pragma once

#include "platform/SerialLine.h"

#include <cstdint>

namespace platform::termios2 {

// The control-mode bits (c_cflag) that stand for the data bits, the stop
// bits and the parity; the rest of c_cflag is left as it is.
uint32_t frameFlags(const LineSettings& settings);
// The bits of c_cflag that frameFlags sets or clears.
uint32_t frameFlagMask();

// Writes the four line settings, every rate through BOTHER so that no
// earlier custom input rate lingers. The record must be valid already.
Status applyLineSettings(int fd, const LineSettings& settings);
Result<LineSettings> readLineSettings(int fd);

}  // namespace platform::termios2
