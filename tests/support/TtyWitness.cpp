/*
 * Reads a descriptor's line settings with TCGETS2, whose termios2 holds separate numeric input and
 * output speeds, and reduces them to ObservedLine's fields; a failed ioctl returns the defaults.
 */
#include "tests/support/TtyWitness.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace testing_support {

ObservedLine observeLine(int fd) {
    struct termios2 tio {};
    ObservedLine observed;
    if (ioctl(fd, TCGETS2, &tio) != 0)
        return observed;
    observed.baud = tio.c_ospeed;
    observed.inputBaud = tio.c_ispeed;
    observed.twoStopBits = (tio.c_cflag & CSTOPB) != 0;
    observed.rawInput = (tio.c_iflag & (ICRNL | INLCR | IGNCR | IXON | ISTRIP)) == 0 &&
                        (tio.c_lflag & (ICANON | ECHO | ISIG)) == 0 && tio.c_cc[VMIN] == 1;
    return observed;
}

}  // namespace testing_support
