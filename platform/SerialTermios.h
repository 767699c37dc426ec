// Line settings through Linux termios2. Kept apart from <termios.h>, which
// cannot share a translation unit with <asm/termbits.h>.
#pragma once

#include "platform/SerialLine.h"

namespace platform::termios2 {

// Writes the four line settings, every rate through BOTHER so that no
// earlier custom input rate lingers. The record must be valid already.
// Returns 0 or a positive errno.
int applyLineSettings(int fd, const LineSettings& settings);
bool readLineSettings(int fd, LineSettings& out);

}  // namespace platform::termios2
