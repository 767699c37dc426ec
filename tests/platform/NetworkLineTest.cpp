// The network line on loopback: connecting, listening, peers that come and
// go, and what it reports.
#include "platform/NetworkLine.h"

#include "tests/support/Loopback.h"
#include "tests/support/Printers.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <functional>

using namespace std::chrono_literals;
using platform::NetworkAddress;
using platform::NetworkLine;
using platform::NetworkReport;
using Kind = platform::NetworkReport::Kind;
using testing_support::LoopbackListener;
using testing_support::TcpPeer;

namespace {

// Short pauses, so that retries happen within a test.
const platform::NetworkTiming kQuick{20ms, 80ms, 5000ms, 10000ms};

NetworkAddress connectTo(const std::string& host, uint16_t port) {
    return {NetworkAddress::Mode::Connect, host, port, {}};
}

NetworkAddress listenOn(const std::string& host, uint16_t port, const std::vector<std::string>& allowed = {}) {
    NetworkAddress address{NetworkAddress::Mode::Listen, host, port, {}};
    for (const std::string& peer : allowed)
        address.allowed.push_back(*platform::parseIpAddress(peer));
    return address;
}

// Serves a line as the program's event loop does and keeps what came: the
// bytes of each connection, cut where a connection ended, and the reports.
class Served {
public:
    explicit Served(const NetworkAddress& address, const platform::NetworkTiming& timing = kQuick) {
        auto opened = NetworkLine::open(address, timing);
        if (!opened.ok())
            throw std::runtime_error("open: " + opened.status().text());
        line = std::move(opened.value());
        line->setEventMask(platform::kBytesReceived | platform::kConnectionEnded);
    }

    bool until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            serveOnce(20);
        }
        return true;
    }
    void serveFor(std::chrono::milliseconds span) {
        until([] { return false; }, span);
    }
    // The next connection from the line to `peer`, served meanwhile.
    std::unique_ptr<TcpPeer> acceptAt(const LoopbackListener& peer) {
        std::unique_ptr<TcpPeer> connection;
        until([&] { return (connection = peer.accept(0ms)) != nullptr; });
        return connection;
    }
    bool closes(const TcpPeer& peer) {
        return until([&] { return peer.closedByOtherEnd(0ms); });
    }

    size_t count(Kind kind) const {
        return static_cast<size_t>(
            std::count_if(reports.begin(), reports.end(), [&](auto& r) { return r.kind == kind; }));
    }
    // Listen mode: the port the line listens on once it does (0: it does not).
    uint16_t listeningPort() {
        until([&] { return count(Kind::Listening) == 1; });
        return line->localPort();
    }

    std::unique_ptr<NetworkLine> line;
    std::vector<std::string> connections{""};  // the last one is still going on
    std::vector<NetworkReport> reports;

private:
    void serveOnce(int timeoutMs) {
        pollfd ready{line->watchDescriptor(), POLLIN, 0};
        if (poll(&ready, 1, timeoutMs) <= 0)
            return;
        const uint32_t events = line->takeEvents();
        if (events & platform::kBytesReceived) {
            char buffer[4096];
            for (int n; (n = line->read(buffer, sizeof buffer)) > 0;)
                connections.back().append(buffer, static_cast<size_t>(n));
        }
        if (events & platform::kConnectionEnded)
            connections.emplace_back();
        for (NetworkReport& report : line->takeReports())
            reports.push_back(std::move(report));
    }
};

TEST(NetworkLine, ReadsEachConnectionToItsEndAndConnectsAgain) {
    LoopbackListener peer;
    Served served(connectTo("127.0.0.1", peer.port()));
    auto first = served.acceptAt(peer);
    ASSERT_TRUE(first);
    first->send("14.12.26 14:43;RING;0\r\n14.12.26 14:44;CA");
    first->close();

    auto second = served.acceptAt(peer);
    ASSERT_TRUE(second) << "no new connection after the peer closed";
    second->send("LL;1\r\n");
    ASSERT_TRUE(served.until([&] { return served.connections.back() == "LL;1\r\n"; }));
    EXPECT_EQ(served.connections, (std::vector<std::string>{"14.12.26 14:43;RING;0\r\n14.12.26 14:44;CA", "LL;1\r\n"}));

    const std::string target = "127.0.0.1:" + std::to_string(peer.port());
    EXPECT_EQ(served.reports, (std::vector<NetworkReport>{{Kind::Connected, 0, target},
                                                          {Kind::Lost, 0, target},
                                                          {Kind::Connected, 0, target}}));

    EXPECT_EQ(served.line->write("ATZ", 3), 3);
    EXPECT_EQ(second->receive(3, 5s), "ATZ");
}

TEST(NetworkLine, ReportsARefusalOnceWhileRetryingAndConnectsWhenThePeerComes) {
    const uint16_t port = testing_support::unusedPort();
    Served served(connectTo("::1", port));
    served.serveFor(400ms);  // several attempts at the quick pauses
    EXPECT_EQ(served.reports,
              (std::vector<NetworkReport>{{Kind::ConnectFailed, ECONNREFUSED, "[::1]:" + std::to_string(port)}}));
    EXPECT_EQ(served.line->write("x", 1), -1) << "nobody to send to";

    LoopbackListener peer("::1", port);
    ASSERT_TRUE(served.until([&] { return served.count(Kind::Connected) == 1; }));
    EXPECT_TRUE(served.acceptAt(peer));
}

// "localhost" may stand for ::1 before 127.0.0.1: each address is tried.
TEST(NetworkLine, LooksNamesUpAndTriesEveryAddress) {
    LoopbackListener peer("127.0.0.1");
    Served served(connectTo("localhost", peer.port()));
    auto connection = served.acceptAt(peer);
    ASSERT_TRUE(connection);
    connection->send("x");
    EXPECT_TRUE(served.until([&] { return served.connections.back() == "x"; }));
    EXPECT_EQ(served.count(Kind::ConnectFailed), 0u);
}

TEST(NetworkLine, OpensOnlyWhatCanBeUsed) {
    EXPECT_EQ(NetworkLine::open(connectTo("127.0.0.1", 0)).error(), EINVAL);
    EXPECT_EQ(NetworkLine::open(listenOn("localhost", 1752)).error(), EINVAL);
    // An unreachable peer is no reason not to open.
    EXPECT_TRUE(NetworkLine::open(connectTo("127.0.0.1", testing_support::unusedPort())).ok());
}

// A newer peer takes over from the older once everything the older sent has
// been read; the older's half line stays its own.
TEST(NetworkLine, ListensForOnePeerAtATimeTheNewerTakingOver) {
    Served served(listenOn("127.0.0.1", 0));
    const uint16_t port = served.listeningPort();
    ASSERT_NE(port, 0);

    auto older = TcpPeer::connect("127.0.0.1", port);
    ASSERT_TRUE(older);
    older->send("erste\r\nhal");
    ASSERT_TRUE(served.until([&] { return served.connections.back() == "erste\r\nhal"; }));
    older->send("b");
    auto newer = TcpPeer::connect("127.0.0.1", port);
    ASSERT_TRUE(newer);
    newer->send("zweite\r\n");
    ASSERT_TRUE(served.until([&] { return served.connections.back() == "zweite\r\n"; }));
    EXPECT_EQ(served.connections, (std::vector<std::string>{"erste\r\nhalb", "zweite\r\n"}));
    EXPECT_TRUE(served.closes(*older));
    EXPECT_EQ(served.count(Kind::PeerReplaced), 1u);

    EXPECT_EQ(served.line->write("AT", 2), 2);
    EXPECT_EQ(newer->receive(2, 5s), "AT") << "commands go to the peer whose bytes are read";

    newer->close();
    ASSERT_TRUE(served.until([&] { return served.count(Kind::Lost) == 1; }));
    auto third = TcpPeer::connect("127.0.0.1", port);
    ASSERT_TRUE(third);
    third->send("dritte\r\n");
    EXPECT_TRUE(served.until([&] { return served.connections.back() == "dritte\r\n"; }));
}

// Port 0: the system picks a port nobody holds, and the line says which.
TEST(NetworkLine, RefusesPeersOutsideTheAllowListOnceEach) {
    Served served(listenOn("0.0.0.0", 0, {"127.0.0.2"}));
    const uint16_t port = served.listeningPort();
    ASSERT_NE(port, 0);

    for (int attempt = 0; attempt < 2; ++attempt) {
        auto stranger = TcpPeer::connect("127.0.0.1", port, "127.0.0.3");
        ASSERT_TRUE(stranger);
        stranger->send("fremd\r\n");
        EXPECT_TRUE(served.until([&] { return served.count(Kind::PeerRefused) == 1; }));
        EXPECT_TRUE(served.closes(*stranger));
    }
    auto known = TcpPeer::connect("127.0.0.1", port, "127.0.0.2");
    ASSERT_TRUE(known);
    known->send("bekannt\r\n");
    ASSERT_TRUE(served.until([&] { return served.connections.back() == "bekannt\r\n"; }));
    EXPECT_EQ(served.connections.size(), 1u) << "nothing of the refused peer was read";
    EXPECT_EQ(served.reports.front(), (NetworkReport{Kind::Listening, 0, "0.0.0.0:" + std::to_string(port)}));
    EXPECT_EQ(served.reports[1], (NetworkReport{Kind::PeerRefused, 0, "127.0.0.3"}));
}

// A flood of strangers from ever new addresses: the first ones are named,
// then one report says the rest go unnamed, and nothing more is kept or
// said of them.
TEST(NetworkLine, NamesABoundedNumberOfRefusedPeers) {
    Served served(listenOn("127.0.0.1", 0, {"127.0.0.2"}));
    const uint16_t port = served.listeningPort();
    ASSERT_NE(port, 0);
    const auto strangerFrom = [&](const std::string& address) {
        auto stranger = TcpPeer::connect("127.0.0.1", port, address);
        return stranger && served.closes(*stranger);
    };
    const size_t named = NetworkLine::kRefusedPeersNamed;
    for (size_t i = 0; i < named + 2; ++i)
        ASSERT_TRUE(strangerFrom("127.0." + std::to_string(1 + i / 250) + "." + std::to_string(1 + i % 250))) << i;
    ASSERT_TRUE(strangerFrom("127.0.1.1")) << "the first stranger again";
    EXPECT_EQ(served.count(Kind::PeerRefused), named);
    EXPECT_EQ(served.count(Kind::RefusalsUnnamed), 1u);
    EXPECT_EQ(served.reports.back(), (NetworkReport{Kind::RefusalsUnnamed, 0, "127.0.0.1:" + std::to_string(port)}));
}

TEST(NetworkLine, ListensOnceTheAddressIsFreeAndReportsTheWaitOnce) {
    auto blocker = std::make_unique<LoopbackListener>("::1");
    const uint16_t port = blocker->port();
    Served served(listenOn("::1", port));
    served.serveFor(300ms);
    const std::string local = "[::1]:" + std::to_string(port);
    EXPECT_EQ(served.reports, (std::vector<NetworkReport>{{Kind::ListenFailed, EADDRINUSE, local}}));

    blocker.reset();
    ASSERT_TRUE(served.until([&] { return served.count(Kind::Listening) == 1; }));
    auto peer = TcpPeer::connect("::1", port);
    ASSERT_TRUE(peer);
    peer->send("v6\n");
    EXPECT_TRUE(served.until([&] { return served.connections.back() == "v6\n"; }));
}

// The pause before the next connect grows while connections end at once,
// also when each brought a byte, and starts again at the first retry after
// one that lasted. The pauses are short here, and the pause a lasting
// connection would find without the fresh start long.
TEST(NetworkLine, TheRetryPauseGrowsUntilAConnectionLasts) {
    const platform::NetworkTiming timing{100ms, 10s, 5000ms, 300ms};
    LoopbackListener peer;
    Served served(connectTo("127.0.0.1", peer.port()), timing);
    auto connection = served.acceptAt(peer);
    ASSERT_TRUE(connection);
    const auto nextConnectAfterClosing = [&](std::unique_ptr<TcpPeer>& current) {
        current->close();
        const auto closed = std::chrono::steady_clock::now();
        current = served.acceptAt(peer);
        return std::chrono::steady_clock::now() - closed;
    };
    auto pause = timing.firstRetry;
    for (int shortOne = 0; shortOne < 5; ++shortOne, pause *= 2) {
        connection->send("x");
        const auto waited = nextConnectAfterClosing(connection);
        ASSERT_TRUE(connection) << "connection " << shortOne + 2;
        EXPECT_GE(waited, pause) << "after short connection " << shortOne + 1;
    }
    served.serveFor(2 * timing.goodConnection);
    const auto waited = nextConnectAfterClosing(connection);
    ASSERT_TRUE(connection);
    EXPECT_LT(waited, pause / 2) << "the grown pause was " << pause.count() << " ms";
}

// A peer that died without closing is noticed, whichever end connected:
// keepalive is on for the connection the line reads, and gives up on a
// silent peer within about a minute, as unsent data does.
TEST(NetworkLine, KeepsEveryConnectionAlive) {
    const auto option = [](int fd, int level, int name) {
        int value = -1;
        socklen_t length = sizeof value;
        getsockopt(fd, level, name, &value, &length);
        return value;
    };
    for (const bool listening : {false, true}) {
        SCOPED_TRACE(listening ? "listening" : "connecting");
        LoopbackListener system;
        Served served(listening ? listenOn("127.0.0.1", 0) : connectTo("127.0.0.1", system.port()));
        auto peer = listening ? TcpPeer::connect("127.0.0.1", served.listeningPort()) : served.acceptAt(system);
        ASSERT_TRUE(peer);
        ASSERT_TRUE(served.until([&] { return served.line->connected(); }));
        const int socket = peer->otherEndHere();
        ASSERT_GE(socket, 0);
        EXPECT_EQ(option(socket, SOL_SOCKET, SO_KEEPALIVE), 1);
        const int silentSeconds = option(socket, IPPROTO_TCP, TCP_KEEPIDLE) +
                                  option(socket, IPPROTO_TCP, TCP_KEEPINTVL) * option(socket, IPPROTO_TCP, TCP_KEEPCNT);
        EXPECT_LE(silentSeconds, 60);
        EXPECT_GT(option(socket, IPPROTO_TCP, TCP_USER_TIMEOUT), 0);
        EXPECT_LE(option(socket, IPPROTO_TCP, TCP_USER_TIMEOUT), 60000);
    }
}

}  // namespace
