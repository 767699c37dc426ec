// A port's line in the settings read as a device file or a network address.
#include "rtl/ComCodes.h"
#include "rtl/PortTarget.h"

#include <gtest/gtest.h>

namespace {

using Kind = rtl::TPortTarget::Kind;
using Mode = platform::NetworkAddress::Mode;

TEST(PortTarget, DevicePathsStayAsWritten) {
    // Anything without a known scheme is a device path kept byte for byte. That includes a
    // relative name, a path with "://" inside it, and an empty string.
    for (const char* path :
         {"/dev/ttyUSB0", "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0", "ttyS0", "/tmp/a://b", ""}) {
        const rtl::TPortTarget target = rtl::ParsePortTarget(path);
        EXPECT_EQ(target.kind, Kind::Device) << path;
        EXPECT_EQ(target.devicePath, path);
    }
}

TEST(PortTarget, ReadsNetworkAddresses) {
    struct Case {
        const char* value;
        Mode mode;
        const char* host;
        uint16_t port;
        std::vector<std::string> allowed;
    };
    // The scheme is matched in any case. Brackets around an IPv6 host are removed while a zone
    // such as %lo is kept. Leading zeros in a port are accepted, so 00023 gives 23. Only
    // tcp-listen takes allow=, whose addresses may be written with or without brackets.
    const Case cases[] = {
        {"tcp://fritz.box:1012", Mode::Connect, "fritz.box", 1012, {}},
        {"TCP://192.168.178.1:1012", Mode::Connect, "192.168.178.1", 1012, {}},
        {"tcp://[::1]:1012", Mode::Connect, "::1", 1012, {}},
        {"tcp://[fe80::1%lo]:65535", Mode::Connect, "fe80::1%lo", 65535, {}},
        {"tcp://anlage_2.local:00023", Mode::Connect, "anlage_2.local", 23, {}},
        {"tcp-listen://0.0.0.0:1752", Mode::Listen, "0.0.0.0", 1752, {}},
        {"tcp-listen://[::]:1", Mode::Listen, "::", 1, {}},
        {"tcp-listen://0.0.0.0:1752?allow=192.168.1.20,fd00::5,[fd00::6]",
         Mode::Listen,
         "0.0.0.0",
         1752,
         {"192.168.1.20", "fd00::5", "fd00::6"}},
    };
    for (const Case& c : cases) {
        const rtl::TPortTarget target = rtl::ParsePortTarget(c.value);
        // ASSERT stops the case when the kind is wrong, before the network fields are read. The
        // problem text is printed to show why.
        ASSERT_EQ(target.kind, Kind::Network) << c.value << ": " << target.problem;
        EXPECT_EQ(target.network.mode, c.mode) << c.value;
        EXPECT_EQ(target.network.host, c.host) << c.value;
        EXPECT_EQ(target.network.port, c.port) << c.value;
        std::vector<std::string> allowed;
        // Addresses are printed back through ipAddressText, so [fd00::6] reads back without its
        // brackets.
        for (const platform::IpAddress& address : target.network.allowed)
            allowed.push_back(platform::ipAddressText(address));
        EXPECT_EQ(allowed, c.allowed) << c.value;
    }
}

// Every malformed address is refused with what is wrong with it.
TEST(PortTarget, NamesWhatIsWrongWithAMalformedAddress) {
    struct Case {
        const char* value;
        const char* problemPart;
    };
    // The port must lie between 1 and 65535. An IPv6 host must be bracketed, and brackets may hold
    // only IPv6. A listen host must be an address, not a name. allow= is allowed only for
    // listening, and its list may not hold empty items or names.
    const Case cases[] = {
        {"tcp://fritz.box", "die Portnummer fehlt"},
        {"tcp://fritz.box:", "die Portnummer fehlt"},
        {"tcp://:1012", "der Rechnername fehlt"},
        {"tcp://fritz.box:0", "zwischen 1 und 65535"},
        {"tcp://fritz.box:65536", "zwischen 1 und 65535"},
        {"tcp://fritz.box:-1", "\"-1\" ist keine Portnummer"},
        {"tcp://fritz.box:10 12", "\"10 12\" ist keine Portnummer"},
        {"tcp://::1:1012", "eckige Klammern"},
        {"tcp://[::1:1012", "\"]\" fehlt"},
        {"tcp://[fritz.box]:1012", "keine IPv6-Adresse"},
        {"tcp://[127.0.0.1]:1012", "keine IPv6-Adresse"},
        {"tcp://fritz box:1012", "kein gültiger Rechnername"},
        {"tcp://fritz.box:1012/", "nach der Portnummer"},
        {"tcp://fritz.box:1012?allow=1.2.3.4", "nur bei tcp-listen://"},
        {"udp://fritz.box:1012", "unbekannte Art \"udp://\""},
        {"tcp-listen://fritz.box:1752", "keinen Namen"},
        {"tcp-listen://0.0.0.0:1752?deny=1.2.3.4", "unbekannte Angabe \"deny=1.2.3.4\""},
        {"tcp-listen://0.0.0.0:1752?allow=", "leeren Eintrag"},
        {"tcp-listen://0.0.0.0:1752?allow=1.2.3.4,,5.6.7.8", "leeren Eintrag"},
        {"tcp-listen://0.0.0.0:1752?allow=pbx.local", "\"pbx.local\" in der Liste nach allow= ist keine IP-Adresse"},
    };
    for (const Case& c : cases) {
        const rtl::TPortTarget target = rtl::ParsePortTarget(c.value);
        EXPECT_EQ(target.kind, Kind::Malformed) << c.value;
        // Only part of each message is matched, so the words around that part may change.
        EXPECT_NE(target.problem.find(c.problemPart), std::string::npos) << c.value << ": " << target.problem;
    }
}

TEST(PortTarget, PortNamesMapToWhatTheSettingsSay) {
    rtl::TPortDevices devices;
    // A port's setting may hold a network address: DevicePath returns it as written, and Target
    // parses it.
    devices.SetDevicePath(4, "tcp-listen://[::]:1752");
    EXPECT_EQ(devices.DevicePath("COM4:"), "tcp-listen://[::]:1752");
    EXPECT_EQ(devices.Target("COM4:").kind, Kind::Network);
    // A port that was not set still gets its default device.
    EXPECT_EQ(devices.Target("COM5:").devicePath, "/dev/ttyS4");
}

}  // namespace
