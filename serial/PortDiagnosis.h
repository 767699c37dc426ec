// Why a serial device cannot be had, told to the user in one German line
// with the remedy.
#pragma once

#include "platform/NetworkLine.h"

#include <string>

// The reason for `error`, the errno with which opening `devicePath` failed:
// a missing device, a missing right (naming the group to join), another
// program holding it (naming it and its PID), no serial device.
std::string DescribeOpenFailure(const std::string& devicePath, int error);

// A warning when other programs have the device open as well (they would
// take received bytes away); empty when none does.
std::string DescribeSharedDevice(const std::string& devicePath);

// A network address in the settings that cannot be used: `value` as
// written, `problem` what is wrong with it.
std::string DescribeMalformedAddress(const std::string& value, const std::string& problem);

// One line for a network line's change of state: connected, lost, refused
// and why, listening or not and why.
std::string DescribeNetworkReport(const platform::NetworkReport& report);
