/*
 * Implements the test's end of loopback TCP with raw POSIX sockets. endpoint turns a numeric IPv4
 * or IPv6 address into a sockaddr for both TcpPeer::connect and LoopbackListener, and readable, a
 * poll with a deadline, underlies receive, closedByOtherEnd and accept. The state checks read the
 * kernel's views: SIOCOUTQ for this end's send queue, /proc/net/tcp for the other end's receive
 * queue, and /proc/self/fd to find the other end's socket inside this process. Each TcpPeer owns
 * its descriptor and closes it when destroyed.
 */
#include "tests/support/Loopback.h"

#include <QCoreApplication>
#include <QThread>

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;

// Either family fits in storage; length tells which one is filled and is what bind, connect and
// sameAddress use.
struct Endpoint {
    sockaddr_storage storage{};
    socklen_t length = 0;
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

Endpoint endpoint(const std::string& address, uint16_t port) {
    Endpoint e;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&e.storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&e.storage);
    // IPv4 is tried first; only numeric addresses parse, so a host name such as "localhost"
    // throws.
    if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        e.length = sizeof *v4;
    } else if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        e.length = sizeof *v6;
    } else {
        throw std::runtime_error("no address: " + address);
    }
    return e;
}

bool readable(int fd, Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    // A deadline already passed becomes a zero timeout, so poll checks once without waiting. A
    // positive result also covers hangup or error, which callers then see as recv returning zero
    // or less.
    return poll(&p, 1, static_cast<int>(left < 0 ? 0 : left)) > 0;
}

}  // namespace

std::unique_ptr<TcpPeer> TcpPeer::connect(const std::string& address, uint16_t port, const std::string& from) {
    const Endpoint target = endpoint(address, port);
    const int fd = ::socket(target.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("no socket");
    // Wrapped before bind and connect so the descriptor is closed when bind throws or connect
    // fails.
    auto peer = std::make_unique<TcpPeer>(fd);
    if (!from.empty()) {
        const Endpoint source = endpoint(from, 0);
        if (::bind(fd, source.get(), source.length) != 0)
            throw std::runtime_error("cannot bind to " + from);
    }
    // Any connect failure gives null, not only a refusal.
    if (::connect(fd, target.get(), target.length) != 0)
        return nullptr;
    return peer;
}

TcpPeer::~TcpPeer() {
    close();
}

void TcpPeer::send(const std::string& bytes) const {
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error, thrown below,
        // instead of SIGPIPE; short writes loop until every byte is out.
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0)
            throw std::runtime_error(std::string("send: ") + std::strerror(errno));
        done += static_cast<size_t>(n);
    }
}

std::string TcpPeer::receive(size_t count, std::chrono::milliseconds timeout) const {
    std::string received;
    const auto deadline = Clock::now() + timeout;
    while (received.size() < count && Clock::now() < deadline) {
        // The port paces what it sends on the main loop's timer.
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            QCoreApplication::processEvents();
        // Waiting in slices of at most 10 ms lets the event loop run between them: a 100 ms
        // timeout with nothing arriving gives about ten rounds.
        if (!readable(fd_, std::min(deadline, Clock::now() + std::chrono::milliseconds(10))))
            continue;
        char buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        // Zero means the other end closed and negative an error; either ends the wait with what
        // has come so far.
        if (n <= 0)
            break;
        received.append(buffer, static_cast<size_t>(n));
    }
    return received;
}

bool TcpPeer::closedByOtherEnd(std::chrono::milliseconds timeout) const {
    const auto deadline = Clock::now() + timeout;
    // Data still arriving is read and dropped; only recv returning zero or an error counts as
    // closed, and silence until the deadline gives false.
    while (readable(fd_, deadline)) {
        char buffer[4096];
        if (::recv(fd_, buffer, sizeof buffer, 0) <= 0)
            return true;
    }
    return false;
}

namespace {

// A socket address as /proc/net/tcp writes it: the address's four bytes
// as one number in the machine's order, the port in hex.
std::string procNetAddress(const sockaddr_in& address) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X:%04X", address.sin_addr.s_addr, ntohs(address.sin_port));
    return text;
}

// The receive queue of the socket at `local` connected to `remote`, or -1
// when there is none.
long receiveQueue(const std::string& local, const std::string& remote) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, localField, remoteField, state, queues;
        // The fifth field is tx_queue:rx_queue in hex; the part after the colon is the receive
        // queue.
        fields >> slot >> localField >> remoteField >> state >> queues;
        if (localField == local && remoteField == remote)
            return std::stol(queues.substr(queues.find(':') + 1), nullptr, 16);
    }
    return -1;
}

}  // namespace

bool TcpPeer::readByOtherEnd(std::chrono::milliseconds timeout) const {
    sockaddr_in own{}, other{};
    socklen_t ownLength = sizeof own, otherLength = sizeof other;
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&own), &ownLength) != 0 ||
        getpeername(fd_, reinterpret_cast<sockaddr*>(&other), &otherLength) != 0 || own.sin_family != AF_INET)
        return false;
    const auto deadline = Clock::now() + timeout;
    // Bytes still in this end's send queue have not reached the other end's
    // receive queue yet, which may be empty meanwhile.
    while (unacknowledged() != 0 || receiveQueue(procNetAddress(other), procNetAddress(own)) != 0) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

size_t TcpPeer::unacknowledged() const {
    int count = 0;
    // SIOCOUTQ reports the bytes still in this socket's send queue; a failed ioctl reads as zero.
    return ioctl(fd_, SIOCOUTQ, &count) == 0 ? static_cast<size_t>(count) : 0;
}

bool TcpPeer::acknowledgedByOtherEnd(std::chrono::milliseconds timeout) const {
    const auto deadline = Clock::now() + timeout;
    while (unacknowledged() != 0) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

namespace {

bool sameAddress(const Endpoint& a, const Endpoint& b) {
    // Both Endpoints start zeroed, so bytes the kernel leaves unset compare equal and only the
    // filled length matters.
    return a.length == b.length && std::memcmp(&a.storage, &b.storage, a.length) == 0;
}

}  // namespace

int TcpPeer::otherEndHere() const {
    Endpoint own, other;
    // The lengths are in-out: set to the storage's capacity, the calls shrink them to the family's
    // size.
    own.length = other.length = sizeof own.storage;
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&own.storage), &own.length) != 0 ||
        getpeername(fd_, reinterpret_cast<sockaddr*>(&other.storage), &other.length) != 0)
        return -1;
    std::error_code error;
    // Each entry is named by its descriptor number; descriptors that are not connected sockets
    // fail getsockname or getpeername and are skipped. If the directory cannot be opened, error is
    // set and the loop runs zero times.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const int fd = std::stoi(entry.path().filename().string());
        Endpoint local, remote;
        local.length = remote.length = sizeof local.storage;
        // A match is the same connection seen from the other side: its local address is our peer's
        // and its peer is ours.
        if (fd != fd_ && getsockname(fd, reinterpret_cast<sockaddr*>(&local.storage), &local.length) == 0 &&
            getpeername(fd, reinterpret_cast<sockaddr*>(&remote.storage), &remote.length) == 0 &&
            sameAddress(local, other) && sameAddress(remote, own))
            return fd;
    }
    return -1;
}

void TcpPeer::close() {
    if (fd_ >= 0)
        ::close(fd_);
    // With -1 stored, a second close, such as the destructor's after an explicit close, does
    // nothing.
    fd_ = -1;
}

LoopbackListener::LoopbackListener(const std::string& address, uint16_t port) {
    Endpoint here = endpoint(address, port);
    fd_ = ::socket(here.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    // Lets a fixed port be bound again while an earlier connection on it still lingers in
    // TIME_WAIT.
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (fd_ < 0 || ::bind(fd_, here.get(), here.length) != 0 || ::listen(fd_, 8) != 0)
        throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port));
    socklen_t length = sizeof here.storage;
    // With port 0 the kernel picks the port at bind; getsockname reads back which one.
    getsockname(fd_, reinterpret_cast<sockaddr*>(&here.storage), &length);
    port_ = ntohs(here.storage.ss_family == AF_INET ? reinterpret_cast<sockaddr_in*>(&here.storage)->sin_port
                                                    : reinterpret_cast<sockaddr_in6*>(&here.storage)->sin6_port);
}

LoopbackListener::~LoopbackListener() {
    ::close(fd_);
}

std::unique_ptr<TcpPeer> LoopbackListener::accept(std::chrono::milliseconds timeout) const {
    if (!readable(fd_, Clock::now() + timeout))
        return nullptr;
    // Called only after poll saw the listener readable, so a pending connection is there and
    // accept4 does not block on it.
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    return fd < 0 ? nullptr : std::make_unique<TcpPeer>(fd);
}

uint16_t unusedPort() {
    const LoopbackListener probe;
    // Free again once the probe closes; the kernel picks such ports from a
    // large range, so another taker soon after is unlikely.
    return probe.port();
}

}  // namespace testing_support
