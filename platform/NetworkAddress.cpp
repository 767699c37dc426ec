#include "platform/NetworkAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace platform {
namespace {

IpAddress mappedIpv4(const in_addr& v4) {
    IpAddress address;
    address.bytes[10] = 0xff;
    address.bytes[11] = 0xff;
    std::memcpy(address.bytes.data() + 12, &v4, 4);
    return address;
}

bool isMappedIpv4(const IpAddress& address) {
    static constexpr uint8_t kPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::memcmp(address.bytes.data(), kPrefix, sizeof kPrefix) == 0;
}

}  // namespace

std::optional<IpAddress> parseIpAddress(const std::string& text) {
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1)
        return mappedIpv4(v4);
    IpAddress v6;
    if (inet_pton(AF_INET6, text.c_str(), v6.bytes.data()) == 1)
        return v6;
    return std::nullopt;
}

std::string ipAddressText(const IpAddress& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (isMappedIpv4(address))
        inet_ntop(AF_INET, address.bytes.data() + 12, text, sizeof text);
    else
        inet_ntop(AF_INET6, address.bytes.data(), text, sizeof text);
    return text;
}

std::optional<IpAddress> ipAddressOf(const sockaddr* address) {
    if (address->sa_family == AF_INET)
        return mappedIpv4(reinterpret_cast<const sockaddr_in*>(address)->sin_addr);
    if (address->sa_family == AF_INET6) {
        IpAddress v6;
        // IPv6 bytes are copied unchanged, so a dual-stack peer already in mapped form compares
        // equal to its parsed IPv4 text.
        std::memcpy(v6.bytes.data(), &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, 16);
        return v6;
    }
    return std::nullopt;
}

bool isNumericHost(const std::string& host) {
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // With AI_NUMERICHOST nothing is looked up: this never waits.
    const int result = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    // Only the result code decides the answer. The list is freed just when one was returned.
    if (found)
        freeaddrinfo(found);
    return result == 0;
}

std::string endpointText(const std::string& host, uint16_t port) {
    // Any colon means IPv6: ("fd00::5", 80) gives "[fd00::5]:80" and ("host", 80) gives "host:80".
    const bool ipv6 = host.find(':') != std::string::npos;
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace platform
