// Custom baud rates (14400, 56000, 128000 ...) exist only through termios2 and
// BOTHER; glibc's <termios.h> knows the standard rates alone. Standard rates
// take the same road, so the kernel never keeps an old custom input rate.
#include "platform/SerialTermios.h"

#include <asm/termbits.h>
#include <cerrno>
#include <sys/ioctl.h>

namespace platform::termios2 {
namespace {

tcflag_t sizeFlag(uint8_t byteSize) {
    switch (byteSize) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
    }
}

tcflag_t parityFlags(uint8_t parity) {
    switch (parity) {
    case 1: return PARENB | PARODD;
    case 2: return PARENB;
    case 3: return PARENB | CMSPAR | PARODD;  // mark: the parity bit is always 1
    case 4: return PARENB | CMSPAR;           // space: always 0
    default: return 0;
    }
}

}  // namespace

int applyLineSettings(int fd, const LineSettings& settings) {
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0)
        return errno;
    tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT) | CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = tio.c_ospeed = static_cast<speed_t>(settings.baudRate);
    tio.c_cflag |= sizeFlag(settings.byteSize) | parityFlags(settings.parity);
    // With five data bits a UART makes one and a half stop bits of CSTOPB.
    if (settings.stopBits != 0)
        tio.c_cflag |= CSTOPB;
    if (ioctl(fd, TCSETS2, &tio) != 0)
        return errno;
    return 0;
}

bool readLineSettings(int fd, LineSettings& out) {
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0)
        return false;
    out.baudRate = static_cast<int32_t>(tio.c_ospeed);
    switch (tio.c_cflag & CSIZE) {
    case CS5: out.byteSize = 5; break;
    case CS6: out.byteSize = 6; break;
    case CS7: out.byteSize = 7; break;
    default: out.byteSize = 8; break;
    }
    if (!(tio.c_cflag & PARENB))
        out.parity = 0;
    else if (tio.c_cflag & CMSPAR)
        out.parity = (tio.c_cflag & PARODD) ? 3 : 4;
    else
        out.parity = (tio.c_cflag & PARODD) ? 1 : 2;
    if (!(tio.c_cflag & CSTOPB))
        out.stopBits = 0;
    else
        out.stopBits = out.byteSize == 5 ? 1 : 2;
    return true;
}

}  // namespace platform::termios2
