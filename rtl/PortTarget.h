// What a port name stands for, read from its line in the settings'
// [Ports] section: a device file, or a network address
//
//   tcp://HOST:PORT                          connect to HOST (a name, an IPv4
//                                            address or an IPv6 one in brackets)
//   tcp-listen://ADDRESS:PORT[?allow=A,B]    listen on one of this machine's
//                                            addresses (0.0.0.0 and [::] for all),
//                                            taking peers A and B only
//
// This is the one place where a settings value becomes one or the other.
#pragma once

#include "platform/NetworkAddress.h"

#include <string>

namespace rtl {

struct TPortTarget {
    enum class Kind { Device, Network, Malformed };
    Kind kind = Kind::Device;
    std::string devicePath;            // Device
    platform::NetworkAddress network;  // Network
    // Malformed: what is wrong, a German phrase for a message ("die
    // Portnummer fehlt").
    std::string problem;
};

// A value with a scheme ("name://") is a network address, anything else a
// device path.
TPortTarget ParsePortTarget(const std::string& value);

}  // namespace rtl
