// Why a serial device cannot be had, told to the user in one German line
// with the remedy.
#pragma once

#include "platform/NetworkLine.h"
#include "platform/Processes.h"

#include <string>
#include <vector>

// The reason for `error`, the errno with which opening `devicePath` failed:
// a missing device, a missing right (naming the group to join), another
// program holding it (naming it and its PID), no serial device; an empty
// path: no port chosen.
std::string DescribeOpenFailure(const std::string& devicePath, int error);

// What runs around a device that may take its bytes away.
struct TPortSurroundings {
    // Other programs seen holding it open.
    std::vector<platform::ProcessInfo> holders;
    // Known port grabbers (ModemManager, brltty, gpsd) that run as another
    // user: whether they hold it cannot be seen.
    std::vector<platform::ProcessInfo> hiddenGrabbers;
    bool usbDevice = false;
    bool ignoredByModemManager = false;  // a udev rule tells it to keep off
    std::string nodeName;                // "ttyUSB0"
};
TPortSurroundings SurveyPort(const std::string& devicePath);

// A warning when other programs have the device open as well (they would
// take received bytes away), or when a known port grabber runs where it
// cannot be seen and the device is of the kind it takes (a USB one); the
// remedy for each known grabber. Empty when there is nothing to say.
std::string DescribeSharedDevice(const std::string& devicePath, const TPortSurroundings& surroundings);
std::string DescribeSharedDevice(const std::string& devicePath);

// A network address in the settings that cannot be used: `value` as
// written, `problem` what is wrong with it.
std::string DescribeMalformedAddress(const std::string& value, const std::string& problem);

// One line for a network line's change of state: connected, lost, refused
// and why, listening or not and why.
std::string DescribeNetworkReport(const platform::NetworkReport& report);
