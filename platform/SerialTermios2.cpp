// Custom baud rates (14400, 56000, 128000 ...) exist only through termios2 and
// BOTHER; glibc's <termios.h> knows the standard rates alone. Standard rates
// take the same road, so the kernel never keeps an old custom input rate.
#include "platform/SerialTermios.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>
#include <cerrno>

namespace platform::termios2 {
namespace {

tcflag_t sizeFlag(int32_t dataBits) {
    switch (dataBits) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    default:
        return CS8;
    }
}

tcflag_t parityFlags(Parity parity) {
    switch (parity) {
    case Parity::Odd:
        return PARENB | PARODD;
    case Parity::Even:
        return PARENB;
    case Parity::Mark:
        return PARENB | CMSPAR | PARODD;  // the parity bit is always 1
    case Parity::Space:
        return PARENB | CMSPAR;  // always 0
    case Parity::None:
        break;
    }
    return 0;
}

}  // namespace

uint32_t frameFlagMask() {
    return CSIZE | CSTOPB | PARENB | PARODD | CMSPAR;
}

uint32_t frameFlags(const LineSettings& settings) {
    tcflag_t flags = sizeFlag(settings.dataBits) | parityFlags(settings.parity);
    // With five data bits a UART makes one and a half stop bits of CSTOPB.
    if (settings.stopBits != StopBits::One)
        flags |= CSTOPB;
    return flags;
}

Status applyLineSettings(int fd, const LineSettings& settings) {
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0)
        return Status::fromErrno();
    tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT) | frameFlagMask());
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT) | frameFlags(settings);
    tio.c_ispeed = tio.c_ospeed = static_cast<speed_t>(settings.baudRate);
    if (ioctl(fd, TCSETS2, &tio) != 0)
        return Status::fromErrno();
    return {};
}

Result<LineSettings> readLineSettings(int fd) {
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0)
        return Status::fromErrno();
    LineSettings out;
    out.baudRate = static_cast<int32_t>(tio.c_ospeed);
    switch (tio.c_cflag & CSIZE) {
    case CS5:
        out.dataBits = 5;
        break;
    case CS6:
        out.dataBits = 6;
        break;
    case CS7:
        out.dataBits = 7;
        break;
    default:
        out.dataBits = 8;
        break;
    }
    if (!(tio.c_cflag & PARENB))
        out.parity = Parity::None;
    else if (tio.c_cflag & CMSPAR)
        out.parity = (tio.c_cflag & PARODD) ? Parity::Mark : Parity::Space;
    else
        out.parity = (tio.c_cflag & PARODD) ? Parity::Odd : Parity::Even;
    if (!(tio.c_cflag & CSTOPB))
        out.stopBits = StopBits::One;
    else
        out.stopBits = out.dataBits == 5 ? StopBits::OneAndHalf : StopBits::Two;
    return out;
}

}  // namespace platform::termios2
