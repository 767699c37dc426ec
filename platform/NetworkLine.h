// One network connection that stands in for a serial line: a TCP client
// that keeps connecting to its peer, or a listener that takes one peer at a
// time.
//
// Nothing here blocks. All the line's descriptors (the listening socket,
// the connection, a connect in progress, a name look-up, the retry timer)
// sit behind one descriptor that the caller's event loop watches; whenever
// it is readable, takeEvents() advances the line and says what the port has
// to do. Refused, lost and failed connections are tried again with a pause
// that grows from the first to the longest retry and starts afresh after a
// good connection, one that lasted.
#pragma once

#include "platform/Line.h"
#include "platform/NameLookup.h"
#include "platform/NetworkAddress.h"
#include "platform/Result.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct NetworkTiming {
    std::chrono::milliseconds firstRetry{1000};
    std::chrono::milliseconds longestRetry{30000};
    // A connect that neither succeeds nor fails by then counts as failed
    // (the kernel alone would try for two minutes).
    std::chrono::milliseconds connectTimeout{15000};
    // A connection that lasts this long is a good one. Bytes alone do not
    // make it good: a peer that sends a byte and hangs up would be
    // reconnected every first retry.
    std::chrono::milliseconds goodConnection{10000};
};

// A change of the line's state worth one line in a log; repeats of the same
// failure are not reported again.
struct NetworkReport {
    enum class Kind : uint8_t {
        Connected,      // peer: the far end now connected
        Lost,           // peer: the far end; error: why (0: it closed the connection)
        ConnectFailed,  // peer: the target; error: ECONNREFUSED, EHOSTUNREACH, ETIMEDOUT, ...
        NameNotFound,   // peer: the target, whose name does not exist
        LookupFailed,   // peer: the target; error: an errno, or 0 when no name server answered
        Listening,      // peer: the local address
        ListenFailed,   // peer: the local address; error: EADDRINUSE, EACCES, EADDRNOTAVAIL, ...
        PeerRefused,    // peer: an address outside the allow list (once per address)
        PeerReplaced,   // peer: the far end that a newer peer took over from
        // peer: the local address; more addresses were refused than are
        // named (NetworkLine::kRefusedPeersNamed), the next ones are not.
        RefusalsUnnamed,
    };
    Kind kind;
    int error = 0;
    std::string peer;
    bool operator==(const NetworkReport&) const = default;
};

class NetworkLine final : public Line {
public:
    // Refused peers named in reports, each once; past them one report says
    // that the rest go unnamed, so that a flood of strangers costs neither
    // memory nor log lines without end.
    static constexpr size_t kRefusedPeersNamed = 256;

    // Starts connecting or listening in the background. Fails only when the
    // address cannot be used at all (EINVAL: connecting to port 0, a listen
    // address that is not numeric) or the system has no descriptors left.
    // Listening on port 0 takes a port the system picks (see localPort()).
    static Result<std::unique_ptr<NetworkLine>> open(const NetworkAddress& address, const NetworkTiming& timing = {});
    ~NetworkLine() override;
    NetworkLine(const NetworkLine&) = delete;
    NetworkLine& operator=(const NetworkLine&) = delete;

    // Readable whenever takeEvents() has something to do. Never changes.
    int watchDescriptor() const override { return epollFd_; }
    // kBytesReceived and kConnectionEnded are the events a network line has.
    void setEventMask(uint32_t mask) override { eventMask_ = mask; }
    // Advances the line (connects, accepts, retries) and returns the events
    // of the mask that occurred. Bytes are reported when new ones arrive, or
    // after a read when more wait; bytes a caller leaves unread cost no
    // further wake-up. A connection ends only once all its bytes were read,
    // and its end never comes together with the next connection's bytes.
    uint32_t takeEvents() override;

    // Reads what the connection has, up to `count`; 0 without a connection.
    int read(char* buffer, size_t count) override;
    // Sends to the peer: how many bytes it took, or -1 without a peer or
    // when the connection failed. Never blocks, never raises SIGPIPE.
    int write(const char* bytes, size_t count) override;
    int inQueue() const override;
    int outQueue() const override;
    bool connected() const { return connection_ >= 0; }
    // Listen mode: the port the line listens on, 0 while it does not.
    uint16_t localPort() const { return localPort_; }
    // Bytes a caller left unread, to hold the peer back (TCP stops it once
    // the connection's buffer is full), are reported once more by the next
    // takeEvents(): reading goes on.
    void reportWaitingAgain();

    // State changes since the last call, oldest first.
    std::vector<NetworkReport> takeReports();

private:
    NetworkLine(NetworkAddress address, NetworkTiming timing);
    Status setUp();
    void onTimer();
    // Connecting.
    void startAttempt();
    void onLookupDone();
    void beginConnecting(std::vector<SocketAddress> candidates);
    void tryNextCandidate();
    void onAttemptDone();
    void attemptFailed(NetworkReport::Kind kind, int error);
    // Listening.
    void startListening();
    void acceptPending();
    void takePeer(int fd, const SocketAddress& peer);
    bool allows(const SocketAddress& peer);
    void reportRefusal(const IpAddress& peer);
    // The connection.
    void adoptConnection(int fd, std::string peer);
    uint32_t connectionEvents(uint32_t ready);
    void rearmConnection();
    void wake();
    void endConnection(NetworkReport::Kind kind, int error);
    bool connectionWasGood() const;

    void scheduleRetry();
    void armTimer(std::chrono::nanoseconds delay);
    void watch(int fd, uint32_t events);
    void unwatch(int fd);
    void report(NetworkReport::Kind kind, int error, std::string peer);
    void reportFailure(NetworkReport::Kind kind, int error, std::string peer);
    std::string targetText() const;

    using Clock = std::chrono::steady_clock;

    NetworkAddress address_;
    NetworkTiming timing_;
    int epollFd_ = -1;
    int timerFd_ = -1;
    int wakeFd_ = -1;  // eventfd: look at the connection again
    uint32_t eventMask_ = 0;
    int listener_ = -1;       // listen mode, while bound
    uint16_t localPort_ = 0;  // the listener's port
    int attempt_ = -1;        // connect mode, while a connect is in progress
    int connection_ = -1;     // the peer whose bytes are read
    int successor_ = -1;      // listen mode: a newer peer, taken once the connection is drained
    std::string connectionPeer_;
    std::string successorPeer_;
    std::unique_ptr<NameLookup> lookup_;
    std::vector<SocketAddress> candidates_;
    size_t candidate_ = 0;
    int firstAttemptError_ = 0;
    std::chrono::milliseconds pause_;
    Clock::time_point connectedSince_;
    int readError_ = 0;
    std::vector<NetworkReport> reports_;
    std::optional<std::pair<NetworkReport::Kind, int>> lastFailure_;
    std::set<IpAddress> refusedReported_;  // at most kRefusedPeersNamed
    bool refusalsUnnamed_ = false;
};

}  // namespace platform
