// Which device file stands for which port name.
#pragma once

#include <string>

namespace platform {

// The device path that a port name ("COM1:" to "COM9:") stands for, or an
// empty string for any other name. COMn is /dev/ttyS<n-1> unless the
// settings point it elsewhere.
std::string serialDevicePath(const std::string& portName);

// Points COMn (1 to 9) at another device; an empty path restores the
// default. Other numbers are ignored.
void setSerialDevicePath(int portNumber, const std::string& path);

}  // namespace platform
