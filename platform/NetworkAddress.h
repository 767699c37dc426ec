// Where a network line connects to or listens on, and the peer addresses it
// deals with. Parsing the settings' text into these is rtl's business; this
// layer only turns address texts into what the socket calls take.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct sockaddr;

namespace platform {

// An IPv4 or IPv6 address. IPv4 is kept as an IPv4-mapped IPv6 address
// (::ffff:a.b.c.d), the form in which a dual-stack listener sees IPv4 peers,
// so one comparison serves both families.
struct IpAddress {
    std::array<uint8_t, 16> bytes{};
    bool operator==(const IpAddress&) const = default;
    auto operator<=>(const IpAddress&) const = default;
};

// "192.168.1.20", "fd00::5" (no brackets); nothing for any other text.
std::optional<IpAddress> parseIpAddress(const std::string& text);
// The address as people write it: dotted for IPv4, RFC 5952 for IPv6.
std::string ipAddressText(const IpAddress& address);
// The address of an AF_INET or AF_INET6 socket address; nothing for others.
std::optional<IpAddress> ipAddressOf(const sockaddr* address);

// True when `host` is a numeric address getaddrinfo takes as it is (IPv6
// without brackets, a zone such as "fe80::1%eth0" included).
bool isNumericHost(const std::string& host);

struct NetworkAddress {
    enum class Mode : uint8_t { Connect, Listen };
    Mode mode = Mode::Connect;
    // Connect: a host name or a numeric address. Listen: a numeric address
    // ("0.0.0.0", "::", or one of this machine's). IPv6 without brackets.
    std::string host;
    uint16_t port = 0;
    // Listen: the only peers taken; empty takes everyone who gets through.
    std::vector<IpAddress> allowed;
    bool operator==(const NetworkAddress&) const = default;
};

// "host:port", with IPv6 in brackets, for messages.
std::string endpointText(const std::string& host, uint16_t port);

}  // namespace platform
