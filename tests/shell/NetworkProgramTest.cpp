// The whole program with a telephone system on the network, on loopback:
// the test plays the system with its own sockets.
#include "LoggerProcess.h"
#include "tests/support/Files.h"
#include "tests/support/Loopback.h"
#include "tests/support/PtyPair.h"

#include <arpa/inet.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;
using testing_support::LoopbackListener;
using testing_support::readFile;
using testing_support::TcpPeer;
using testing_support::waitFor;

namespace {

std::unique_ptr<TcpPeer> acceptWithin(const LoopbackListener& system, std::chrono::milliseconds limit) {
    std::unique_ptr<TcpPeer> peer;
    waitFor([&] { return (peer = system.accept(0ms)) != nullptr; }, limit);
    return peer;
}

// The system is a server: the program connects, reads, and connects again
// when the system closes, the half line of the drop on a line of its own.
TEST(NetworkProgram, ConnectsAndComesBackAfterTheSystemClosesMidLine) {
    LoopbackListener system;
    const QString target = "127.0.0.1:" + QString::number(system.port());
    LoggerProcess run("tcp://" + target);
    auto first = acceptWithin(system, 10s);
    ASSERT_TRUE(first) << run.stderrText().toStdString();
    first->send("14.12.26 14:43:36;RING;0;0301234567;\r\n14.12.26 14:44");
    ASSERT_TRUE(run.callsFileIs("14.12.26 14:43:36;RING;0;0301234567;\r\n")) << run.callsFile();
    first->close();

    auto second = acceptWithin(system, 10s);
    ASSERT_TRUE(second) << "no new connection after the close";
    second->send("14.12.26 14:45:00;CALL;1;\r\n");
    EXPECT_TRUE(
        run.callsFileIs("14.12.26 14:43:36;RING;0;0301234567;\r\n14.12.26 14:44\r\n14.12.26 14:45:00;CALL;1;\r\n"))
        << run.callsFile();
    EXPECT_TRUE(run.stderrText().contains("Verbunden mit " + target)) << run.stderrText().toStdString();
    EXPECT_TRUE(run.stderrText().contains("von der Gegenseite beendet")) << run.stderrText().toStdString();

    // The end of the program writes the line the system has not finished.
    second->send("14.12.26 14:46");
    ASSERT_TRUE(second->readByOtherEnd(10s));
    EXPECT_TRUE(run.terminate(10s)) << run.stderrText().toStdString();
    EXPECT_EQ(run.callsFile(),
              "14.12.26 14:43:36;RING;0;0301234567;\r\n14.12.26 14:44\r\n14.12.26 14:45:00;CALL;1;\r\n14.12.26 14:46");
}

// Nobody listens: the port is open all the same, the refusal is told once
// however often it is tried, and the program comes when the system does.
TEST(NetworkProgram, ASystemThatIsNotThereYetIsToldOnceAndWaitedFor) {
    const uint16_t port = testing_support::unusedPort();
    LoggerProcess run("tcp://[::1]:" + QString::number(port));
    ASSERT_TRUE(run.said("lehnt die Verbindung ab")) << run.stderrText().toStdString();
    waitFor([] { return false; }, 3500ms);  // attempts after 1 s and 2 s
    EXPECT_EQ(run.stderrText().count("lehnt die Verbindung ab"), 1) << run.stderrText().toStdString();
    EXPECT_FALSE(run.stderrText().contains("kann nicht geöffnet werden")) << "the port is open";

    LoopbackListener system("::1", port);
    auto connection = acceptWithin(system, 40s);  // the pause has grown meanwhile
    ASSERT_TRUE(connection);
    connection->send("RING\r\n");
    EXPECT_TRUE(run.callsFileIs("RING\r\n"));
    EXPECT_TRUE(run.terminate(10s));
}

// Connections that fill the accept queue of a listener that never accepts:
// a connect after them gets no answer and stays in progress.
class FullQueue {
public:
    explicit FullQueue(uint16_t port) {
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(port);
        target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < 16; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target);
            fds_.push_back(fd);
        }
    }
    ~FullQueue() {
        for (int fd : fds_)
            ::close(fd);
    }

private:
    std::vector<int> fds_;
};

// A connect that hangs keeps nothing from ending.
TEST(NetworkProgram, SigtermWhileConnectingEndsAtOnce) {
    LoopbackListener system;
    const FullQueue full(system.port());
    LoggerProcess run("tcp://127.0.0.1:" + QString::number(system.port()));
    waitFor([] { return false; }, 1500ms);
    EXPECT_FALSE(run.stderrText().contains("Verbunden")) << "the connect was meant to hang";
    EXPECT_TRUE(run.terminate(5s)) << run.stderrText().toStdString();
}

// The system connects to the program: one connection after the other, each
// with its own lines, and a stranger outside the allow list turned away
// with one line however often it tries.
TEST(NetworkProgram, ListensForTheSystemAndTurnsStrangersAway) {
    const uint16_t port = testing_support::unusedPort();
    const QString local = "127.0.0.1:" + QString::number(port);
    LoggerProcess run("tcp-listen://" + local + "?allow=127.0.0.2");
    ASSERT_TRUE(run.said("Warte auf Verbindungen an " + local)) << run.stderrText().toStdString();

    for (int attempt = 0; attempt < 2; ++attempt) {
        auto stranger = TcpPeer::connect("127.0.0.1", port, "127.0.0.3");
        ASSERT_TRUE(stranger);
        stranger->send("FREMD\r\n");
        EXPECT_TRUE(waitFor([&] { return stranger->closedByOtherEnd(0ms); }, 10s));
    }
    auto first = TcpPeer::connect("127.0.0.1", port, "127.0.0.2");
    ASSERT_TRUE(first);
    first->send("L1\r\nhal");
    ASSERT_TRUE(run.callsFileIs("L1\r\n")) << run.callsFile();
    first->close();
    ASSERT_TRUE(run.said("von der Gegenseite beendet"));
    auto second = TcpPeer::connect("127.0.0.1", port, "127.0.0.2");
    ASSERT_TRUE(second);
    second->send("L2\r\n");
    EXPECT_TRUE(run.callsFileIs("L1\r\nhal\r\nL2\r\n")) << run.callsFile();
    EXPECT_EQ(run.stderrText().count("Verbindung von 127.0.0.3 abgewiesen"), 1) << run.stderrText().toStdString();
    EXPECT_TRUE(run.terminate(10s));
}

// A system that restarted connects anew while its old connection still
// seems open here: the newer connection takes over once every byte of the
// older was read, the half line of the older on a line of its own, and the
// older is closed.
TEST(NetworkProgram, ANewerConnectionReplacesTheOlderAfterItsBytes) {
    const uint16_t port = testing_support::unusedPort();
    const QString local = "127.0.0.1:" + QString::number(port);
    LoggerProcess run("tcp-listen://" + local);
    ASSERT_TRUE(run.said("Warte auf Verbindungen an " + local)) << run.stderrText().toStdString();

    auto older = TcpPeer::connect("127.0.0.1", port);
    ASSERT_TRUE(older);
    older->send("A1\r\nA2 hal");
    ASSERT_TRUE(run.callsFileIs("A1\r\n")) << run.callsFile();
    auto newer = TcpPeer::connect("127.0.0.1", port);
    ASSERT_TRUE(newer);
    newer->send("B1\r\n");
    EXPECT_TRUE(run.callsFileIs("A1\r\nA2 hal\r\nB1\r\n")) << run.callsFile();
    EXPECT_TRUE(older->closedByOtherEnd(10s)) << "the older connection stays open";
    EXPECT_TRUE(run.said("durch eine neuere Verbindung abgelöst")) << run.stderrText().toStdString();

    newer->send("B2\r\n");
    EXPECT_TRUE(run.callsFileIs("A1\r\nA2 hal\r\nB1\r\nB2\r\n")) << run.callsFile();
    EXPECT_TRUE(run.terminate(10s)) << run.stderrText().toStdString();
}

TEST(NetworkProgram, AMalformedAddressIsNamedInGerman) {
    LoggerProcess run("tcp://127.0.0.1");
    EXPECT_TRUE(
        run.said("Die Netzwerkadresse \"tcp://127.0.0.1\" im Abschnitt [Ports] der Einstellungsdatei ist "
                 "ungültig: die Portnummer fehlt."))
        << run.stderrText().toStdString();
    EXPECT_TRUE(run.terminate(10s)) << "the signal ends the setup dialog too";
}

}  // namespace
