#include "platform/SessionBusProbe.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>

namespace platform {

namespace {

// The socket address of the first unix entry of a D-Bus address list
// ("unix:path=/run/user/1000/bus,guid=..." or "unix:abstract=/tmp/dbus-x").
std::optional<sockaddr_un> unixSocketOf(const std::string& address) {
    size_t from = 0;
    while (from < address.size()) {
        const size_t end = std::min(address.find(';', from), address.size());
        const std::string entry = address.substr(from, end - from);
        from = end + 1;
        if (!entry.starts_with("unix:"))
            continue;
        for (const char* key : {"path=", "abstract="}) {
            const size_t at = entry.find(key, 5);
            if (at == std::string::npos || (entry[at - 1] != ':' && entry[at - 1] != ','))
                continue;
            const size_t valueStart = at + std::strlen(key);
            const std::string value = entry.substr(valueStart, entry.find(',', valueStart) - valueStart);
            sockaddr_un socket{};
            socket.sun_family = AF_UNIX;
            const bool abstract = key[0] == 'a';
            if (value.empty() || value.size() + (abstract ? 1 : 0) >= sizeof socket.sun_path)
                return std::nullopt;
            std::memcpy(socket.sun_path + (abstract ? 1 : 0), value.data(), value.size());
            return socket;
        }
    }
    return std::nullopt;
}

// Waits for a reply on `descriptor` for at most `timeout`.
bool answersWithin(int descriptor, std::chrono::milliseconds timeout) {
    pollfd watched{descriptor, POLLIN, 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(timeout.count()));
    if (ready <= 0)
        return false;
    char reply[64];
    return ::recv(descriptor, reply, sizeof reply, MSG_DONTWAIT) > 0;
}

}  // namespace

SessionBusAnswer probeSessionBus(const std::string& address, std::chrono::milliseconds timeout) {
    const std::optional<sockaddr_un> target = unixSocketOf(address);
    if (!target)
        return SessionBusAnswer::Unknown;
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return SessionBusAnswer::Unknown;
    // A stopped daemon's socket still completes the connection (the
    // kernel's backlog); only the answer tells.
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&*target), sizeof *target) != 0) {
        ::close(descriptor);
        return SessionBusAnswer::Unknown;
    }
    // The credentials byte, then the authentication by the user's id, hex
    // coded as the protocol wants it.
    char hexUid[32];
    const std::string uid = std::to_string(::getuid());
    for (size_t i = 0; i < uid.size(); ++i)
        std::snprintf(hexUid + 2 * i, 3, "%02x", static_cast<unsigned char>(uid[i]));
    const std::string hello = std::string(1, '\0') + "AUTH EXTERNAL " + std::string(hexUid, 2 * uid.size()) + "\r\n";
    const bool sent =
        ::send(descriptor, hello.data(), hello.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(hello.size());
    const bool answered = sent && answersWithin(descriptor, timeout);
    ::close(descriptor);
    if (!sent)
        return SessionBusAnswer::Unknown;
    return answered ? SessionBusAnswer::Answers : SessionBusAnswer::Silent;
}

}  // namespace platform
