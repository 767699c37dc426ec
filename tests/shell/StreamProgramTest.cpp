// The whole program under a stream: megabytes of calls in many reads, from a
// device on a pseudo-terminal and from a system on the network, compared
// byte for byte with what was sent; and an ending signal while the network
// connection holds bytes its system has acknowledged.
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

// The program with COM2 at `port` (a device path or "tcp://..."), its calls
// file in a folder of its own.
class StreamedProgram {
public:
    StreamedProgram(const std::string& port, bool fullLine) {
        calls = folder.filePath("Anrufe.txt").toStdString();
        const QString ini = folder.filePath("Kalvorin.ini");
        testing_support::writeFile(ini, "[General]\nCallsFile=" + QByteArray::fromStdString(calls) +
                                            "\nFullLine=" + (fullLine ? "1" : "0") +
                                            "\n[Ports]\nCOM2=" + QByteArray::fromStdString(port) + "\n");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("HOME", folder.path());
        program.setProcessEnvironment(environment);
        program.start(KALVORIN_PATH, {"-i", ini});
    }
    ~StreamedProgram() {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    }
    void signal(int number) const { ::kill(static_cast<pid_t>(program.processId()), number); }
    // SIGTERM (or a signal already sent): true when the program ended
    // normally within the time.
    bool ended(std::chrono::milliseconds limit) {
        if (program.state() != QProcess::NotRunning)
            program.terminate();
        return program.waitForFinished(static_cast<int>(limit.count())) &&
               program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
    }
    std::string errors() { return program.readAllStandardError().toStdString(); }

    QTemporaryDir folder;
    std::string calls;
    QProcess program;
};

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
            StreamedProgram run("tcp://127.0.0.1:" + std::to_string(system.port()), way.fullLine);
            std::unique_ptr<TcpPeer> connection;
            ASSERT_TRUE(waitFor([&] { return (connection = system.accept(0ms)) != nullptr; }, 10s)) << run.errors();
            sendInPieces(stream, [&](const std::string& piece) { connection->send(piece); });
            ASSERT_TRUE(connection->readByOtherEnd(30s)) << "the program did not read everything";
            EXPECT_TRUE(run.ended(10s)) << run.errors();
            expectSameBytes(readFile(run.calls), stream);
        } else {
            testing_support::PtyPair device;
            device.holdSlave();  // to see what the program has not read yet
            StreamedProgram run(device.slavePath(), way.fullLine);
            sendInPieces(stream, [&](const std::string& piece) { device.write(piece); });
            ASSERT_TRUE(device.waitUntilReadBySlave(30s)) << device.unreadBySlave() << " bytes not read";
            EXPECT_TRUE(run.ended(10s)) << run.errors();
            expectSameBytes(readFile(run.calls), stream);
        }
    }
}

// The program stands still (SIGSTOP) while the system sends: the bytes wait
// in the program's socket, acknowledged, and the system will not send them
// again. The signal that ends the program must not lose them.
TEST(StreamProgram, AnEndingSignalKeepsWhatTheSystemAcknowledged) {
    LoopbackListener system;
    StreamedProgram run("tcp://127.0.0.1:" + std::to_string(system.port()), false);
    std::unique_ptr<TcpPeer> connection;
    ASSERT_TRUE(waitFor([&] { return (connection = system.accept(0ms)) != nullptr; }, 10s)) << run.errors();
    const std::string first = "0;14.05.24 09:30;RING;0;0301234567;\r\n";
    connection->send(first);
    ASSERT_TRUE(waitFor([&] { return readFile(run.calls) == first; }, 10s)) << "the connection is up";

    run.signal(SIGSTOP);
    const std::string burst = callStream(32 * 1024);
    connection->send(burst);
    const bool acknowledged = connection->acknowledgedByOtherEnd(10s);
    run.signal(SIGTERM);
    run.signal(SIGCONT);
    ASSERT_TRUE(acknowledged);
    EXPECT_TRUE(run.ended(10s)) << run.errors();
    expectSameBytes(readFile(run.calls), first + burst);
}

}  // namespace
