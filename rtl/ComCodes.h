// The codes in which the port component speaks of its port: the port names
// "COM1:" to "COM9:" and the devices they stand for and the event mask
// bits of the serial-communications interface.
#pragma once

#include "rtl/PortTarget.h"

#include <array>
#include <cstdint>
#include <string>

// Port events, as a mask.
enum : uint32_t {
    EV_RXCHAR = 0x0001,    // a character was received
    EV_RXFLAG = 0x0002,    // the event character was received
    EV_TXEMPTY = 0x0004,   // the last character was sent
    EV_CTS = 0x0008,       // clear-to-send changed
    EV_DSR = 0x0010,       // data-set-ready changed
    EV_RLSD = 0x0020,      // carrier detect changed
    EV_BREAK = 0x0040,     // a break was received
    EV_ERR = 0x0080,       // a line-status error
    EV_RING = 0x0100,      // the ring indicator
    EV_RX80FULL = 0x0400,  // the input buffer is 80 % full
};

namespace rtl {

// COM1 to COM9.
constexpr int kPortCount = 9;

// 1 to 9 for "COM1:" to "COM9:", 0 for any other name.
int comPortNumber(const std::string& name);
// "COM1:" to "COM9:" for 1 to 9.
std::string comPortName(int number);

// Which device file or network address stands for which port name. COMn is
// /dev/ttyS<n-1> unless the settings point it elsewhere.
class TPortDevices {
public:
    // What the settings give for "COM1:" to "COM9:": the device path or the
    // network address as written; empty for any other name.
    std::string DevicePath(const std::string& portName) const;
    // The same, read: a device file, a network address or a malformed one.
    TPortTarget Target(const std::string& portName) const;
    // Points COMn (1 to 9) at another device; an empty path restores the
    // default. Other numbers are ignored.
    void SetDevicePath(int portNumber, const std::string& path);

private:
    std::array<std::string, kPortCount> FPaths;
};

}  // namespace rtl
