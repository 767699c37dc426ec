/*
 * Resolves a host and port into stream socket addresses, either at once for a numeric host or on a
 * detached thread. start() makes a nonblocking eventfd and starts the thread, which runs
 * getaddrinfo, stores the outcome under the mutex and then signals the eventfd. The event loop
 * watches descriptor() and calls take() once it is readable. The thread and the NameLookup each
 * hold Shared through a shared_ptr, so a lookup dropped early still leaves the thread an open
 * descriptor.
 */
#include "platform/NameLookup.h"

#include <netdb.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace platform {

// What the look-up thread and the line share. Whichever lets go last closes
// the descriptor, so the thread never writes to a number that has been
// closed and handed out again.
struct NameLookup::Shared {
    int eventFd = -1;
    std::mutex mutex;
    // Empty until the thread finishes, and empty again after take() hands it out.
    std::optional<LookupOutcome> outcome;
    ~Shared() {
        if (eventFd >= 0)
            ::close(eventFd);
    }
};

namespace {

LookupOutcome resolve(const std::string& host, uint16_t port, int flags) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int result = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    LookupOutcome outcome;
    switch (result) {
    case 0:
        for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
            SocketAddress address;
            address.length = entry->ai_addrlen;
            std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
            outcome.addresses.push_back(address);
        }
        // The addresses were copied out first, because each ai_addr points into the list freed
        // here.
        freeaddrinfo(found);
        break;
    case EAI_NONAME:
    case EAI_NODATA:
    case EAI_FAIL:
    case EAI_ADDRFAMILY:
        outcome.failure = LookupOutcome::Failure::NameNotFound;
        break;
    case EAI_AGAIN:
        outcome.failure = LookupOutcome::Failure::Temporary;
        break;
    case EAI_SYSTEM:
        outcome.failure = LookupOutcome::Failure::Other;
        outcome.error = errno;
        break;
    default:
        outcome.failure = LookupOutcome::Failure::Other;
        break;
    }
    return outcome;
}

}  // namespace

std::optional<LookupOutcome> numericAddresses(const std::string& host, uint16_t port) {
    // AI_NUMERICHOST keeps getaddrinfo from querying anything, so a real host name fails at once
    // and gives nullopt rather than blocking.
    LookupOutcome outcome = resolve(host, port, AI_NUMERICHOST);
    if (outcome.failure != LookupOutcome::Failure::None)
        return std::nullopt;
    return outcome;
}

Result<std::unique_ptr<NameLookup>> NameLookup::start(const std::string& host, uint16_t port) {
    auto shared = std::make_shared<Shared>();
    shared->eventFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (shared->eventFd < 0)
        return Status::fromErrno();
    try {
        std::thread([shared, host, port] {
            LookupOutcome outcome = resolve(host, port, AI_ADDRCONFIG);
            {
                std::lock_guard lock(shared->mutex);
                shared->outcome = std::move(outcome);
            }
            // Signalled only after the lock is released, so a take() woken by it finds the outcome
            // already stored.
            eventfd_write(shared->eventFd, 1);
        }).detach();
    } catch (const std::system_error&) {
        // std::thread throws when no thread can be started; returning here frees Shared, which
        // closes the eventfd.
        return Status(EAGAIN);
    }
    return std::unique_ptr<NameLookup>(new NameLookup(std::move(shared)));
}

NameLookup::NameLookup(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

NameLookup::~NameLookup() = default;

int NameLookup::descriptor() const {
    return shared_->eventFd;
}

std::optional<LookupOutcome> NameLookup::take() {
    eventfd_t count = 0;
    // Reading resets the counter so the descriptor stops being readable; being nonblocking, a call
    // before the thread is done just yields nullopt.
    eventfd_read(shared_->eventFd, &count);
    std::lock_guard lock(shared_->mutex);
    return std::exchange(shared_->outcome, std::nullopt);
}

}  // namespace platform
