// The whole program under a stream: megabytes of calls in many reads, from a
// device on a pseudo-terminal and from a system on the network, compared
// byte for byte with what was sent; and an ending signal while the network
// connection holds bytes its system has acknowledged.
#include "LoggerProcess.h"
#include "tests/support/Files.h"
#include "tests/support/Loopback.h"
#include "tests/support/PtyPair.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <string>

using namespace std::chrono_literals;
using testing_support::LoopbackListener;
using testing_support::readFile;
using testing_support::TcpPeer;
using testing_support::waitFor;

namespace {

// Numbered call lines, so that a lost, doubled or misplaced byte shows, and
// an unfinished one at the end, which the end of the program writes.
std::string callStream(size_t bytes) {
    std::string stream;
    for (size_t i = 0; stream.size() < bytes; ++i)
        stream += std::to_string(i) + ";14.05.24 09:31;RING;0;0301234567;\r\n";
    return stream + "unfinished;RING";
}

// Sends the stream in pieces of changing sizes, so that the program's reads
// begin and end everywhere in a line.
void sendInPieces(const std::string& stream, const std::function<void(const std::string&)>& send) {
    for (size_t at = 0, piece = 1; at < stream.size(); at += piece, piece = piece * 7 % 6001 + 1)
        send(stream.substr(at, piece));
}

// The calls file compared as a whole; on a difference, where it begins.
void expectSameBytes(const std::string& written, const std::string& sent) {
    if (written == sent)
        return;
    const auto differ = std::mismatch(written.begin(), written.end(), sent.begin(), sent.end());
    ADD_FAILURE() << "the calls file has " << written.size() << " bytes of " << sent.size()
                  << "; they differ from byte " << differ.first - written.begin();
}

struct Way {
    const char* what;
    bool network;
    bool fullLine;
};

TEST(StreamProgram, EveryByteOfAStreamReachesTheCallsFileInOrder) {
    const std::string stream = callStream(3 * 1024 * 1024);
    const Way ways[] = {
        {"device, raw mode", false, false},
        {"device, whole-line mode", false, true},
        {"network, raw mode", true, false},
        {"network, whole-line mode", true, true},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        if (way.network) {
            LoopbackListener system;
            LoggerProcess run("tcp://127.0.0.1:" + QString::number(system.port()), way.fullLine ? "1" : "0");
            std::unique_ptr<TcpPeer> connection;
            ASSERT_TRUE(waitFor([&] { return (connection = system.accept(0ms)) != nullptr; }, 10s))
                << run.stderrText().toStdString();
            sendInPieces(stream, [&](const std::string& piece) { connection->send(piece); });
            ASSERT_TRUE(connection->readByOtherEnd(30s)) << "the program did not read everything";
            EXPECT_TRUE(run.terminate(10s)) << run.stderrText().toStdString();
            expectSameBytes(run.callsFile(), stream);
        } else {
            testing_support::PtyPair device;
            device.holdSlave();  // to see what the program has not read yet
            LoggerProcess run(QString::fromStdString(device.slavePath()), way.fullLine ? "1" : "0");
            sendInPieces(stream, [&](const std::string& piece) { device.write(piece); });
            ASSERT_TRUE(device.waitUntilReadBySlave(30s)) << device.unreadBySlave() << " bytes not read";
            EXPECT_TRUE(run.terminate(10s)) << run.stderrText().toStdString();
            expectSameBytes(run.callsFile(), stream);
        }
    }
}

// The program stands still (SIGSTOP) while the system sends: the bytes wait
// in the program's socket, acknowledged, and the system will not send them
// again. The signal that ends the program must not lose them.
TEST(StreamProgram, AnEndingSignalKeepsWhatTheSystemAcknowledged) {
    LoopbackListener system;
    LoggerProcess run("tcp://127.0.0.1:" + QString::number(system.port()), "0");
    std::unique_ptr<TcpPeer> connection;
    ASSERT_TRUE(waitFor([&] { return (connection = system.accept(0ms)) != nullptr; }, 10s))
        << run.stderrText().toStdString();
    const std::string first = "0;14.05.24 09:30;RING;0;0301234567;\r\n";
    connection->send(first);
    ASSERT_TRUE(waitFor([&] { return run.callsFile() == first; }, 10s)) << "the connection is up";

    run.signal(SIGSTOP);
    const std::string burst = callStream(32 * 1024);
    connection->send(burst);
    const bool acknowledged = connection->acknowledgedByOtherEnd(10s);
    run.signal(SIGTERM);
    run.signal(SIGCONT);
    ASSERT_TRUE(acknowledged);
    EXPECT_TRUE(run.terminate(10s)) << run.stderrText().toStdString();
    expectSameBytes(run.callsFile(), first + burst);
}

}  // namespace
