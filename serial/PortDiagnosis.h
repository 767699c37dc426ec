// Why a serial device cannot be had, told to the user in one German line
// with the remedy.
#pragma once

#include <string>

// The reason for `error`, the errno with which opening `devicePath` failed:
// a missing device, a missing right (naming the group to join), another
// program holding it (naming it and its PID), no serial device.
std::string DescribeOpenFailure(const std::string& devicePath, int error);

// A warning when other programs have the device open as well (they would
// take received bytes away); empty when none does.
std::string DescribeSharedDevice(const std::string& devicePath);
