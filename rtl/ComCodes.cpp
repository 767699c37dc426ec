/*
 * Maps the port names COM1: to COM9: to numbers, and from there to the device each one stands for.
 * That device is a configured path per port, or a serial device by default.
 */
#include "rtl/ComCodes.h"

namespace rtl {

int comPortNumber(const std::string& name) {
    if (name.size() != 5 || name.compare(0, 3, "COM") != 0 || name[4] != ':')
        return 0;
    if (name[3] < '1' || name[3] > '0' + kPortCount)
        return 0;
    return name[3] - '0';
}

std::string comPortName(int number) {
    return "COM" + std::to_string(number) + ":";
}

std::string TPortDevices::DevicePath(const std::string& portName) const {
    const int number = comPortNumber(portName);
    if (number == 0)
        return {};
    const std::string& configured = FPaths[number - 1];
    // An unset COM3: gives /dev/ttyS2, because the default device is numbered from zero.
    return configured.empty() ? "/dev/ttyS" + std::to_string(number - 1) : configured;
}

TPortTarget TPortDevices::Target(const std::string& portName) const {
    return ParsePortTarget(DevicePath(portName));
}

void TPortDevices::SetDevicePath(int portNumber, const std::string& path) {
    if (portNumber >= 1 && portNumber <= kPortCount)
        FPaths[portNumber - 1] = path;
}

}  // namespace rtl
