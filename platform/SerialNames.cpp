/*
 * Maps the port names COM1: to COM9: onto device paths, through a table of nine paths held in a
 * function-local static. An empty slot falls back to /dev/ttyS with the number less one.
 */
#include "platform/SerialNames.h"

#include <array>

namespace platform {
namespace {

constexpr int kPortCount = 9;

std::array<std::string, kPortCount>& configuredPaths() {
    static std::array<std::string, kPortCount> paths;
    return paths;
}

// 1 to 9 for "COM1:" to "COM9:", 0 for anything else.
int portNumber(const std::string& name) {
    if (name.size() != 5 || name.compare(0, 3, "COM") != 0 || name[4] != ':')
        return 0;
    if (name[3] < '1' || name[3] > '9')
        return 0;
    return name[3] - '0';
}

}  // namespace

std::string serialDevicePath(const std::string& portName) {
    const int number = portNumber(portName);
    if (number == 0)
        return {};
    const std::string& configured = configuredPaths()[number - 1];
    // COM3: with slot 2 empty gives /dev/ttyS2.
    return configured.empty() ? "/dev/ttyS" + std::to_string(number - 1) : configured;
}

void setSerialDevicePath(int portNumber, const std::string& path) {
    // Numbers outside 1 to 9 leave the table untouched.
    if (portNumber >= 1 && portNumber <= kPortCount)
        configuredPaths()[portNumber - 1] = path;
}

}  // namespace platform
