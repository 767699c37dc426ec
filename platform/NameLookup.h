// A host name looked up on a thread of its own: a slow or missing name
// server must never hold up the main thread.
#pragma once

#include "platform/Result.h"

#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

struct LookupOutcome {
    enum class Failure : uint8_t {
        None,
        NameNotFound,  // the name server knows no such name
        Temporary,     // no answer now (name server unreachable); may work later
        Other,         // `error` holds the errno when there is one
    };
    Failure failure = Failure::None;
    int error = 0;
    std::vector<SocketAddress> addresses;  // in the order to try them
};

// The addresses of a numeric host (no look-up, so this never waits); nothing
// when `host` is a name.
std::optional<LookupOutcome> numericAddresses(const std::string& host, uint16_t port);

class NameLookup {
public:
    // Starts looking `host` up. Fails (EAGAIN) when no thread can be had.
    static Result<std::unique_ptr<NameLookup>> start(const std::string& host, uint16_t port);
    // Never waits: a look-up still running finishes on its own and its
    // outcome is thrown away.
    ~NameLookup();
    NameLookup(const NameLookup&) = delete;
    NameLookup& operator=(const NameLookup&) = delete;

    // Becomes readable when the outcome is there.
    int descriptor() const;
    // The outcome once there; nothing before.
    std::optional<LookupOutcome> take();

    struct Shared;

private:
    explicit NameLookup(std::shared_ptr<Shared> shared);
    std::shared_ptr<Shared> shared_;
};

}  // namespace platform
