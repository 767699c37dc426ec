// Port names and the devices they stand for.
#include "rtl/ComCodes.h"

#include <gtest/gtest.h>

namespace {

TEST(PortDevices, MapsTheNinePortsAndNothingElse) {
    rtl::TPortDevices devices;
    // Only "COM1:" to "COM9:", in capitals and with the colon, are known. COMn: defaults to
    // /dev/ttyS(n-1), so COM9: gives /dev/ttyS8. Any other name gives an empty path.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"COM1:", "/dev/ttyS0"}, {"COM9:", "/dev/ttyS8"}, {"COM0:", ""}, {"COM::", ""}, {"COM1", ""},
        {"com1:", ""},           {"COM10:", ""},          {"", ""},
    };
    for (const auto& [name, path] : cases)
        EXPECT_EQ(devices.DevicePath(name), path) << name;

    devices.SetDevicePath(3, "/dev/ttyUSB0");
    // A port number outside 1 to 9 is ignored.
    devices.SetDevicePath(10, "/dev/ignored");
    EXPECT_EQ(devices.DevicePath("COM3:"), "/dev/ttyUSB0");
    // An empty path removes the override, so COM3: goes back to its default /dev/ttyS2.
    devices.SetDevicePath(3, "");
    EXPECT_EQ(devices.DevicePath("COM3:"), "/dev/ttyS2");
}

}  // namespace
