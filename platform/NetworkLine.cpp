#include "platform/NetworkLine.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <linux/sockios.h>

#include <algorithm>
#include <cerrno>

namespace platform {
namespace {

// A peer that died without closing (power cut, cable pulled) is noticed
// after about a minute: keepalive probes from 30 s of silence on, and data
// sent to it that stays unacknowledged for as long.
constexpr int kKeepAliveIdleSeconds = 30;
constexpr int kKeepAliveIntervalSeconds = 10;
constexpr int kKeepAliveProbes = 3;
constexpr unsigned kUnacknowledgedTimeoutMs = 60000;
constexpr int kListenBacklog = 8;
// The connection is watched for edges: new bytes, or its end.
constexpr uint32_t kConnectionWait = EPOLLIN | EPOLLRDHUP | EPOLLET;

void setOption(int fd, int level, int name, int value) {
    setsockopt(fd, level, name, &value, sizeof value);
}

// Keepalive as above; and each byte goes out as it is written, so commands
// reach the peer paced as on a serial line instead of gathered by Nagle.
void tuneConnection(int fd) {
    setOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
    setOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, kKeepAliveIdleSeconds);
    setOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, kKeepAliveIntervalSeconds);
    setOption(fd, IPPROTO_TCP, TCP_KEEPCNT, kKeepAliveProbes);
    setOption(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, static_cast<int>(kUnacknowledgedTimeoutMs));
    setOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
}

int pendingError(int fd) {
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return errno;
    return error;
}

short pollNow(int fd, short events) {
    pollfd entry{fd, events, 0};
    return poll(&entry, 1, 0) > 0 ? entry.revents : 0;
}

uint16_t portOf(const SocketAddress& address) {
    return address.get()->sa_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6*>(address.get())->sin6_port)
                                                : ntohs(reinterpret_cast<const sockaddr_in*>(address.get())->sin_port);
}

// The port a listening socket is bound to: the one asked for, or the one
// the system picked for port 0.
uint16_t boundPort(int fd) {
    SocketAddress bound;
    bound.length = sizeof bound.storage;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound.storage), &bound.length) != 0)
        return 0;
    return portOf(bound);
}

std::string peerText(const SocketAddress& peer) {
    const std::optional<IpAddress> ip = ipAddressOf(peer.get());
    if (!ip)
        return "?";
    return endpointText(ipAddressText(*ip), portOf(peer));
}

void closeIfOpen(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

}  // namespace

Result<std::unique_ptr<NetworkLine>> NetworkLine::open(const NetworkAddress& address, const NetworkTiming& timing) {
    const bool listening = address.mode == NetworkAddress::Mode::Listen;
    if ((address.port == 0 && !listening) || address.host.empty() || (listening && !isNumericHost(address.host)))
        return Status(EINVAL);
    std::unique_ptr<NetworkLine> line(new NetworkLine(address, timing));
    if (const Status ready = line->setUp(); !ready.ok())
        return ready;
    return line;
}

NetworkLine::NetworkLine(NetworkAddress address, NetworkTiming timing)
    : address_(std::move(address)), timing_(timing), pause_(timing.firstRetry) {}

NetworkLine::~NetworkLine() {
    closeIfOpen(successor_);
    closeIfOpen(connection_);
    closeIfOpen(attempt_);
    closeIfOpen(listener_);
    closeIfOpen(timerFd_);
    closeIfOpen(wakeFd_);
    closeIfOpen(epollFd_);
}

Status NetworkLine::setUp() {
    epollFd_ = epoll_create1(EPOLL_CLOEXEC);
    timerFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (epollFd_ < 0 || timerFd_ < 0 || wakeFd_ < 0)
        return Status::fromErrno();
    watch(timerFd_, EPOLLIN);
    watch(wakeFd_, EPOLLIN);
    // The first attempt is made by the first takeEvents(), from the caller's
    // event loop, like every later one.
    armTimer(std::chrono::nanoseconds(1));
    return {};
}

uint32_t NetworkLine::takeEvents() {
    epoll_event ready[8];
    const int count = epoll_wait(epollFd_, ready, 8, 0);
    // Each handler checks for itself whether its descriptor is still the one
    // that was ready: an earlier handler may have closed it meanwhile.
    uint32_t connectionReady = 0;
    for (int i = 0; i < count; ++i) {
        const int fd = ready[i].data.fd;
        if (fd == connection_) {
            connectionReady = ready[i].events;
        } else if (fd == wakeFd_) {
            eventfd_t ignored = 0;
            eventfd_read(wakeFd_, &ignored);
        } else if (fd == timerFd_)
            onTimer();
        else if (lookup_ && fd == lookup_->descriptor())
            onLookupDone();
        else if (fd == attempt_)
            onAttemptDone();
        else if (fd == listener_)
            acceptPending();
    }
    return connectionEvents(connectionReady) & eventMask_;
}

void NetworkLine::onTimer() {
    uint64_t expirations = 0;
    if (::read(timerFd_, &expirations, sizeof expirations) != sizeof expirations)
        return;
    if (address_.mode == NetworkAddress::Mode::Listen) {
        if (listener_ < 0)
            startListening();
        return;
    }
    if (attempt_ >= 0)
        attemptFailed(NetworkReport::Kind::ConnectFailed, ETIMEDOUT);
    else if (connection_ < 0 && !lookup_)
        startAttempt();
}

// ---- connecting ---------------------------------------------------------

void NetworkLine::startAttempt() {
    if (std::optional<LookupOutcome> numeric = numericAddresses(address_.host, address_.port)) {
        beginConnecting(std::move(numeric->addresses));
        return;
    }
    Result<std::unique_ptr<NameLookup>> started = NameLookup::start(address_.host, address_.port);
    if (!started.ok()) {
        attemptFailed(NetworkReport::Kind::LookupFailed, started.error());
        return;
    }
    lookup_ = std::move(started.value());
    watch(lookup_->descriptor(), EPOLLIN);
}

void NetworkLine::onLookupDone() {
    std::optional<LookupOutcome> outcome = lookup_->take();
    if (!outcome)
        return;
    unwatch(lookup_->descriptor());
    lookup_.reset();
    switch (outcome->failure) {
    case LookupOutcome::Failure::None:
        beginConnecting(std::move(outcome->addresses));
        return;
    case LookupOutcome::Failure::NameNotFound:
        attemptFailed(NetworkReport::Kind::NameNotFound, 0);
        return;
    case LookupOutcome::Failure::Temporary:
    case LookupOutcome::Failure::Other:
        attemptFailed(NetworkReport::Kind::LookupFailed, outcome->error);
        return;
    }
}

void NetworkLine::beginConnecting(std::vector<SocketAddress> candidates) {
    candidates_ = std::move(candidates);
    candidate_ = 0;
    firstAttemptError_ = 0;
    tryNextCandidate();
}

// A name may stand for several addresses (IPv6 and IPv4 for "localhost"):
// each is tried in turn before the attempt counts as failed.
void NetworkLine::tryNextCandidate() {
    for (; candidate_ < candidates_.size(); ++candidate_) {
        const SocketAddress& target = candidates_[candidate_];
        const int fd = ::socket(target.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd >= 0 && (::connect(fd, target.get(), target.length) == 0 || errno == EINPROGRESS)) {
            attempt_ = fd;
            watch(attempt_, EPOLLOUT);
            armTimer(timing_.connectTimeout);
            return;  // onAttemptDone() learns how it went
        }
        if (firstAttemptError_ == 0)
            firstAttemptError_ = errno;
        if (fd >= 0)
            ::close(fd);
    }
    attemptFailed(NetworkReport::Kind::ConnectFailed, firstAttemptError_ != 0 ? firstAttemptError_ : EHOSTUNREACH);
}

void NetworkLine::onAttemptDone() {
    if (!(pollNow(attempt_, POLLOUT) & (POLLOUT | POLLERR | POLLHUP)))
        return;
    const int error = pendingError(attempt_);
    unwatch(attempt_);
    const int fd = std::exchange(attempt_, -1);
    armTimer(std::chrono::nanoseconds(0));
    if (error == 0) {
        adoptConnection(fd, targetText());
        return;
    }
    ::close(fd);
    if (firstAttemptError_ == 0)
        firstAttemptError_ = error;
    ++candidate_;
    tryNextCandidate();
}

void NetworkLine::attemptFailed(NetworkReport::Kind kind, int error) {
    if (attempt_ >= 0) {
        unwatch(attempt_);
        closeIfOpen(attempt_);
    }
    candidates_.clear();
    reportFailure(kind, error, targetText());
    scheduleRetry();
}

// ---- listening ----------------------------------------------------------

void NetworkLine::startListening() {
    const std::optional<LookupOutcome> local = numericAddresses(address_.host, address_.port);
    if (!local || local->addresses.empty()) {
        reportFailure(NetworkReport::Kind::ListenFailed, EADDRNOTAVAIL, targetText());
        scheduleRetry();
        return;
    }
    const SocketAddress& here = local->addresses.front();
    const int fd = ::socket(here.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
        // A restart must not wait for the last run's connections to time out.
        setOption(fd, SOL_SOCKET, SO_REUSEADDR, 1);
        // "::" takes IPv4 peers as well, whatever the system's default.
        if (here.storage.ss_family == AF_INET6)
            setOption(fd, IPPROTO_IPV6, IPV6_V6ONLY, 0);
    }
    if (fd < 0 || ::bind(fd, here.get(), here.length) != 0 || ::listen(fd, kListenBacklog) != 0) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        reportFailure(NetworkReport::Kind::ListenFailed, error, targetText());
        scheduleRetry();
        return;
    }
    listener_ = fd;
    localPort_ = boundPort(fd);
    watch(listener_, EPOLLIN);
    pause_ = timing_.firstRetry;
    lastFailure_.reset();
    report(NetworkReport::Kind::Listening, 0, endpointText(address_.host, localPort_));
}

void NetworkLine::acceptPending() {
    for (;;) {
        SocketAddress peer;
        peer.length = sizeof peer.storage;
        const int fd = ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer.storage), &peer.length,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            takePeer(fd, peer);
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return;
        if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO)
            continue;  // that peer gave up; the next may be waiting
        // Out of descriptors or memory: the listener would be ready again at
        // once. Stand back and listen afresh after a pause.
        const int error = errno;
        unwatch(listener_);
        closeIfOpen(listener_);
        localPort_ = 0;
        reportFailure(NetworkReport::Kind::ListenFailed, error, targetText());
        scheduleRetry();
        return;
    }
}

bool NetworkLine::allows(const SocketAddress& peer) {
    if (address_.allowed.empty())
        return true;
    const std::optional<IpAddress> ip = ipAddressOf(peer.get());
    if (ip && std::find(address_.allowed.begin(), address_.allowed.end(), *ip) != address_.allowed.end())
        return true;
    if (ip)
        reportRefusal(*ip);
    return false;
}

void NetworkLine::reportRefusal(const IpAddress& peer) {
    if (refusedReported_.contains(peer) || refusalsUnnamed_)
        return;
    if (refusedReported_.size() < kRefusedPeersNamed) {
        refusedReported_.insert(peer);
        report(NetworkReport::Kind::PeerRefused, 0, ipAddressText(peer));
        return;
    }
    refusalsUnnamed_ = true;
    report(NetworkReport::Kind::RefusalsUnnamed, 0, endpointText(address_.host, localPort_));
}

// One peer at a time: a newer one takes over from the older, whose bytes
// received so far are all read first. A system that restarted, or lost its
// side of the connection, comes back as a new peer while the old connection
// still seems alive here; waiting for the old one to time out would lose
// the new one's calls meanwhile.
void NetworkLine::takePeer(int fd, const SocketAddress& peer) {
    if (!allows(peer)) {
        ::close(fd);
        return;
    }
    tuneConnection(fd);
    if (connection_ < 0) {
        adoptConnection(fd, peerText(peer));
        return;
    }
    if (successor_ >= 0) {
        ::close(successor_);  // it never got its turn; nothing of it has been read
        report(NetworkReport::Kind::PeerReplaced, 0, successorPeer_);
    }
    successor_ = fd;
    successorPeer_ = peerText(peer);
    wake();  // the older may have nothing more to read: then the newer takes over at once
}

// ---- the connection -----------------------------------------------------

void NetworkLine::adoptConnection(int fd, std::string peer) {
    tuneConnection(fd);
    connection_ = fd;
    connectionPeer_ = std::move(peer);
    connectedSince_ = Clock::now();
    readError_ = 0;
    watch(connection_, kConnectionWait);
    lastFailure_.reset();
    report(NetworkReport::Kind::Connected, 0, connectionPeer_);
}

uint32_t NetworkLine::connectionEvents(uint32_t ready) {
    if (connection_ < 0)
        return 0;
    if (inQueue() > 0)
        return ready != 0 ? uint32_t{kBytesReceived} : 0u;
    // Nothing is waiting: every byte of this connection has been read.
    if (successor_ >= 0) {
        endConnection(NetworkReport::Kind::PeerReplaced, 0);
        adoptConnection(std::exchange(successor_, -1), std::move(successorPeer_));
        return kConnectionEnded;
    }
    if (!(ready & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)))
        return 0;
    // Readable with nothing to read: the peer closed, or the connection broke.
    const int error = readError_ != 0 ? readError_ : pendingError(connection_);
    endConnection(NetworkReport::Kind::Lost, error);
    if (address_.mode == NetworkAddress::Mode::Connect)
        scheduleRetry();
    return kConnectionEnded;
}

void NetworkLine::endConnection(NetworkReport::Kind kind, int error) {
    if (connectionWasGood())
        pause_ = timing_.firstRetry;
    unwatch(connection_);
    closeIfOpen(connection_);
    report(kind, error, std::move(connectionPeer_));
    connectionPeer_.clear();
}

// A peer that takes the connection and drops it at once, with or without a
// byte, must not be hammered with a connect every first-retry pause.
bool NetworkLine::connectionWasGood() const {
    return Clock::now() - connectedSince_ >= timing_.goodConnection;
}

int NetworkLine::read(char* buffer, size_t count) {
    if (connection_ < 0 || count == 0)
        return 0;
    const ssize_t n = ::recv(connection_, buffer, count, MSG_DONTWAIT);
    // The end of the connection is takeEvents()'s to find; keep why it ended.
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        readError_ = errno;
    // Bytes left behind, or the end behind the bytes just read, are no new
    // edge: ask for the connection once more, which reports whatever is
    // still there.
    rearmConnection();
    if (successor_ >= 0)
        wake();
    return n > 0 ? static_cast<int>(n) : 0;
}

void NetworkLine::reportWaitingAgain() {
    if (connection_ >= 0)
        rearmConnection();
}

int NetworkLine::write(const char* bytes, size_t count) {
    if (connection_ < 0)
        return -1;
    const ssize_t n = ::send(connection_, bytes, count, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0)
        return static_cast<int>(n);
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
}

int NetworkLine::inQueue() const {
    int count = 0;
    if (connection_ < 0)
        return 0;
    return ioctl(connection_, FIONREAD, &count) == 0 ? count : -1;
}

int NetworkLine::outQueue() const {
    int count = 0;
    if (connection_ < 0)
        return 0;
    return ioctl(connection_, SIOCOUTQ, &count) == 0 ? count : -1;
}

std::vector<NetworkReport> NetworkLine::takeReports() {
    return std::exchange(reports_, {});
}

// ---- helpers ------------------------------------------------------------

void NetworkLine::scheduleRetry() {
    armTimer(pause_);
    pause_ = std::min(pause_ * 2, timing_.longestRetry);
}

void NetworkLine::armTimer(std::chrono::nanoseconds delay) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(delay);
    itimerspec due{};
    due.it_value.tv_sec = seconds.count();
    due.it_value.tv_nsec = (delay - seconds).count();
    timerfd_settime(timerFd_, 0, &due, nullptr);
}

void NetworkLine::watch(int fd, uint32_t events) {
    epoll_event event{};
    event.events = events;
    event.data.fd = fd;
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &event);
}

void NetworkLine::rearmConnection() {
    epoll_event event{};
    event.events = kConnectionWait;
    event.data.fd = connection_;
    epoll_ctl(epollFd_, EPOLL_CTL_MOD, connection_, &event);
}

void NetworkLine::wake() {
    eventfd_write(wakeFd_, 1);
}

void NetworkLine::unwatch(int fd) {
    epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
}

void NetworkLine::report(NetworkReport::Kind kind, int error, std::string peer) {
    reports_.push_back({kind, error, std::move(peer)});
}

// The same failure again and again is one state: reported once, until
// something else happens.
void NetworkLine::reportFailure(NetworkReport::Kind kind, int error, std::string peer) {
    const std::pair failure{kind, error};
    if (lastFailure_ == failure)
        return;
    lastFailure_ = failure;
    report(kind, error, std::move(peer));
}

std::string NetworkLine::targetText() const {
    return endpointText(address_.host, address_.port);
}

}  // namespace platform
