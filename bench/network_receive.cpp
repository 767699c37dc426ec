// Reception from a telephone system on the network, over loopback: a burst
// through the port component against a plain poll/read loop on the same
// kind of socket, and the running program at a system's line rate against
// socat copying the same feed from a socket into a file.
//
// Both are fed and measured at the same time, in a few interleaved rounds
// of which the median counts.
//
// Usage: network_receive [--line-rate-only]   (socat: scripts/install-deps.sh)
#include "bench/BenchSupport.h"
#include "bench/LineRate.h"
#include "tests/support/Loopback.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using namespace bench;
using testing_support::LoopbackListener;
using testing_support::TcpPeer;

namespace {

constexpr size_t kTotalBytes = 200u * 1000u * 1000u;
constexpr size_t kReadChunk = 4096;

std::string makePattern() {
    std::string block;
    for (size_t i = 0; i < 1000; ++i)
        block += callLine(i);
    return block;
}

// A connection to 127.0.0.1:`port` that the writer feeds without blocking,
// made as soon as someone listens there.
int connectWhenListening(uint16_t port) {
    const auto start = Clock::now();
    while (Clock::now() - start < 10s) {
        auto peer = TcpPeer::connect("127.0.0.1", port);
        if (peer) {
            const int fd = ::dup(peer->descriptor());
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            return fd;
        }
        std::this_thread::sleep_for(10ms);
    }
    throw std::runtime_error("nobody listens on " + std::to_string(port));
}

// ---- burst ---------------------------------------------------------------

double portSeconds(const std::string& block, Verifier& verifier) {
    const uint16_t port = testing_support::unusedPort();
    tComPort com(nullptr);
    com.PortDevices().SetDevicePath(1, "tcp-listen://127.0.0.1:" + std::to_string(port));
    com.setComport(Com1);
    if (com.Open() != tComPort::kOk)
        throw std::runtime_error("cannot open the network port");
    QEventLoop loop;
    std::vector<char> buffer(kReadChunk);
    com.setOnDataAvail([&](QObject*, int32_t inBound) {
        const auto count = std::min<int32_t>(inBound, static_cast<int32_t>(kReadChunk));
        const int n = count > 0 ? com.Read(buffer.data(), static_cast<uint16_t>(count)) : 0;
        if (n > 0)
            verifier.take(buffer.data(), static_cast<size_t>(n));
        if (verifier.complete())
            loop.quit();
    });
    // The port listens once its event loop has run.
    QEventLoop settle;
    runLoop(settle, 200ms);
    const int system = connectWhenListening(port);
    const auto start = Clock::now();
    {
        Writer writer(system, block, kTotalBytes);
        runLoopWhileBytesCome(
            loop, writer, [&] { return verifier.received(); }, kRunLimit);
    }
    const double seconds = secondsSince(start);
    ::close(system);
    return seconds;
}

double baselineSeconds(const std::string& block, Verifier& verifier) {
    const LoopbackListener listener;
    const int system = connectWhenListening(listener.port());
    auto accepted = listener.accept(5s);
    const int fd = accepted->descriptor();
    const auto start = Clock::now();
    {
        Writer writer(system, block, kTotalBytes);
        pollAndReadAll(fd, verifier, writer, start, kRunLimit);
    }
    const double seconds = secondsSince(start);
    ::close(system);
    return seconds;
}

bool measureBurst() {
    const ThroughputRounds r = throughputRounds(makePattern(), kTotalBytes, portSeconds, baselineSeconds);
    print("network_mb_per_s", r.ours);
    print("baseline_mb_per_s", r.baseline);
    print("network_burst_ratio", r.ratio, 3);
    print("bytes_lost", static_cast<double>(r.lost), 0);
    return r.ratio >= 0.5 && r.lost == 0;
}

// ---- line rate: the running program against socat -------------------------

// The program listening on 127.0.0.1:`port`, writing into `calls`; ended on
// destruction.
class Program {
public:
    Program(const QTemporaryDir& folder, const std::string& name, uint16_t port)
        : calls_(folder.filePath(QString::fromStdString(name + ".txt")).toStdString()),
          process_(KALVORIN_PATH, {"-i", writeSettings(folder, name, port, calls_)}) {}

    pid_t pid() const { return process_.pid(); }
    const std::string& calls() const { return calls_; }

private:
    static QString writeSettings(const QTemporaryDir& folder, const std::string& name, uint16_t port,
                                 const std::string& calls) {
        const QString ini = folder.filePath(QString::fromStdString(name + ".ini"));
        std::ofstream(ini.toStdString()) << "[General]\nCallsFile=" << calls
                                         << "\n[Ports]\nCOM2=tcp-listen://127.0.0.1:" << port << "\n";
        return ini;
    }

    std::string calls_;
    ChildProcess process_;
};

// socat copying what comes to 127.0.0.1:`port` into `calls`.
ChildProcess startSocat(uint16_t port, const std::string& calls) {
    return ChildProcess("socat",
                        {"-u", QString("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr").arg(port),
                         QString::fromStdString("OPEN:" + calls + ",creat,append")},
                        ChildProcess::Platform::AsIs, "socat is missing: scripts/install-deps.sh installs it");
}

// The program and socat side by side, each with a connection of its own,
// fed the same lines at the same moments.
LineRateRound lineRateRound(const QTemporaryDir& folder, int round) {
    const uint16_t programPort = testing_support::unusedPort();
    const Program program(folder, "line-rate-" + std::to_string(round), programPort);
    const uint16_t socatPort = testing_support::unusedPort();
    const std::string socatCalls = folder.filePath(QString("line-rate-socat-%1.txt").arg(round)).toStdString();
    const ChildProcess socat = startSocat(socatPort, socatCalls);
    const int toProgram = connectWhenListening(programPort);
    const int toSocat = connectWhenListening(socatPort);
    std::this_thread::sleep_for(500ms);  // start-up is not what is measured

    const LineRateRound result =
        feedSideBySide({{program.pid(), program.calls(), toProgram}, {socat.pid(), socatCalls, toSocat}});
    ::close(toProgram);
    ::close(toSocat);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    signal(SIGPIPE, SIG_IGN);
    try {
        const bool lineRateOnly = argc > 1 && std::string(argv[1]) == "--line-rate-only";
        const bool burst = lineRateOnly || measureBurst();
        QTemporaryDir folder;
        const bool lineRate = measureLineRate({"socat"}, 2, [&](int round) { return lineRateRound(folder, round); });
        std::printf("targets_met: %s\n", burst && lineRate ? "yes" : "no");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "network_receive: %s\n", e.what());
        return 1;
    }
    return 0;
}
