#include "rtl/PortTarget.h"

#include <algorithm>
#include <cctype>
#include <tuple>

namespace rtl {
namespace {

constexpr const char* kSchemeSeparator = "://";

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// "tcp" for "tcp://...", empty when the value has no scheme and so names a
// device file.
std::string schemeOf(const std::string& value) {
    const size_t end = value.find(kSchemeSeparator);
    if (end == std::string::npos || end == 0 || !std::isalpha(static_cast<unsigned char>(value[0])))
        return {};
    const bool plain = std::all_of(value.begin(), value.begin() + static_cast<long>(end),
                                   [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
    return plain ? lowered(value.substr(0, end)) : std::string();
}

bool isHostName(const std::string& host) {
    if (host.empty() || host.front() == '-' || host.front() == '.')
        return false;
    return std::all_of(host.begin(), host.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_'; });
}

bool isIpv4(const std::string& host) {
    // Text with a colon is refused before parsing, so a bracketed IPv6 host never passes as IPv4.
    return host.find(':') == std::string::npos && platform::parseIpAddress(host).has_value();
}

struct Failure {
    std::string problem;
};

// "1012" to 1012; a failure for anything but 1 to 65535 in decimal.
uint16_t portNumber(const std::string& text) {
    if (text.empty())
        throw Failure{"die Portnummer fehlt"};
    // A limit of five digits keeps std::stoi from overflowing; "65536" and "0" then fail the range
    // check, and "007" gives 7.
    if (text.size() > 5 || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        throw Failure{"\"" + text + "\" ist keine Portnummer"};
    const int number = std::stoi(text);
    if (number < 1 || number > 65535)
        throw Failure{"die Portnummer muss zwischen 1 und 65535 liegen"};
    return static_cast<uint16_t>(number);
}

// "[::1]:1012", "192.168.1.5:1012", "fritz.box:1012" into host and port.
std::pair<std::string, uint16_t> hostAndPort(const std::string& authority) {
    std::string host;
    std::string rest;
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos)
            throw Failure{"die schließende Klammer \"]\" fehlt"};
        host = authority.substr(1, close - 1);
        if (host.find(':') == std::string::npos || !platform::isNumericHost(host))
            throw Failure{"\"" + host + "\" ist keine IPv6-Adresse"};
        rest = authority.substr(close + 1);
    } else {
        // The last colon splits host from port. In "::1:1012" the host "::1" still holds a colon
        // and is refused; with no colon at all the whole text is the host and the port is missing.
        const size_t colon = authority.rfind(':');
        host = authority.substr(0, colon);
        if (colon != std::string::npos && host.find(':') != std::string::npos)
            throw Failure{"eine IPv6-Adresse gehört in eckige Klammern, etwa [::1]:1012"};
        if (host.empty())
            throw Failure{"der Rechnername fehlt"};
        if (!isHostName(host))
            throw Failure{"\"" + host + "\" ist kein gültiger Rechnername"};
        rest = colon == std::string::npos ? std::string() : authority.substr(colon);
    }
    // Catches "[::1]1012", where text follows the bracket without a colon.
    if (rest.empty() || rest.front() != ':')
        throw Failure{"die Portnummer fehlt"};
    return {host, portNumber(rest.substr(1))};
}

std::vector<platform::IpAddress> allowList(const std::string& query) {
    const std::string key = "allow=";
    if (query.compare(0, key.size(), key) != 0)
        throw Failure{"unbekannte Angabe \"" + query + "\" (möglich ist allow=ADRESSE,ADRESSE)"};
    std::vector<platform::IpAddress> allowed;
    const std::string list = query.substr(key.size());
    size_t begin = 0;
    for (;;) {
        // Each comma ends an entry, so "allow=" alone, "a,,b" and a trailing comma all reach an
        // empty entry and fail.
        const size_t end = std::min(list.find(',', begin), list.size());
        std::string entry = list.substr(begin, end - begin);
        if (entry.size() >= 2 && entry.front() == '[' && entry.back() == ']')
            entry = entry.substr(1, entry.size() - 2);
        const auto address = platform::parseIpAddress(entry);
        if (!address)
            throw Failure{entry.empty() ? "die Liste nach allow= hat einen leeren Eintrag"
                                        : "\"" + entry + "\" in der Liste nach allow= ist keine IP-Adresse"};
        allowed.push_back(*address);
        if (end == list.size())
            return allowed;
        begin = end + 1;
    }
}

platform::NetworkAddress networkAddress(const std::string& scheme, const std::string& rest) {
    platform::NetworkAddress address;
    const size_t question = rest.find('?');
    const std::string authority = rest.substr(0, question);
    // Only the part before '?' is checked, so "host:1/x" is refused while a '/' after '?' goes on
    // to allowList.
    if (authority.find('/') != std::string::npos)
        throw Failure{"nach der Portnummer darf nur ?allow=... folgen"};
    std::tie(address.host, address.port) = hostAndPort(authority);
    if (scheme == "tcp") {
        if (question != std::string::npos)
            throw Failure{"eine Liste allow= gibt es nur bei tcp-listen://"};
        return address;
    }
    address.mode = platform::NetworkAddress::Mode::Listen;
    // A host without a colon must be an IPv4 address, so a name like "localhost" is refused for
    // listening; a host with a colon can only have come through brackets.
    if (address.host.find(':') == std::string::npos && !isIpv4(address.host))  // brackets held an IPv6 address
        throw Failure{"tcp-listen:// braucht eine Adresse dieses Rechners, etwa 0.0.0.0 oder [::], keinen Namen"};
    if (question != std::string::npos)
        address.allowed = allowList(rest.substr(question + 1));
    return address;
}

}  // namespace

TPortTarget ParsePortTarget(const std::string& value) {
    TPortTarget target;
    const std::string scheme = schemeOf(value);
    if (scheme.empty()) {
        target.devicePath = value;
        return target;
    }
    try {
        if (scheme != "tcp" && scheme != "tcp-listen")
            throw Failure{"unbekannte Art \"" + scheme + "://\" (möglich sind tcp:// und tcp-listen://)"};
        // The +3 skips "://", found at the same place schemeOf found it.
        target.network = networkAddress(scheme, value.substr(value.find(kSchemeSeparator) + 3));
        target.kind = TPortTarget::Kind::Network;
    } catch (const Failure& failure) {
        target.kind = TPortTarget::Kind::Malformed;
        target.problem = failure.problem;
    }
    return target;
}

}  // namespace rtl
