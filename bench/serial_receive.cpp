// Reception through the port component on pseudo-terminals: throughput
// against a plain poll/read loop, the latency of a single byte, and what the
// port costs the event loop while nothing arrives.
//
// Usage: serial_receive [--idle-seconds N]   (or MARBELIN_IDLE_SECONDS=N)
#include "bench/BenchSupport.h"
#include "platform/ThreadId.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using namespace bench;

namespace {

// Bytes sent per throughput round, to the port and to the baseline alike; each side's loop keeps
// running until its verifier reports all of them received.
constexpr size_t kTotalBytes = 50u * 1000u * 1000u;
constexpr size_t kReadChunk = 4096;
constexpr size_t kLatencySamples = 1000;
// The longest a throughput round and the latency run may take; a latency run cut off here has
// fewer than kLatencySamples samples and fails in measureLatency.
constexpr auto kThroughputLimit = 120s;
constexpr auto kLatencyLimit = 30s;

// Printable lines whose length does not divide the read size, so a lost or
// repeated chunk shows up as mismatches rather than lining up again.
std::string makePattern() {
    std::string block;
    char line[96];
    for (int i = 0; i < 1000; ++i) {
        // Each line is 62 bytes, so the block is 62,000 bytes; 4096 = 66 × 62 + 4, so successive
        // 4096-byte reads start at shifting offsets within a line.
        std::snprintf(line, sizeof line, "%06d the quick brown fox jumps over the lazy dog 0123456789\n", i);
        block += line;
    }
    return block;
}

// Runs a fresh event loop for `time`, so that pending events are served: a warm-up before
// measuring, and the idle window itself.
void settle(std::chrono::milliseconds time) {
    QEventLoop loop;
    runLoop(loop, time);
}

// Reads at most one buffer's worth: an inBound of 10,000 reads 4096 bytes, and zero or a negative
// count reads nothing and returns 0. Because count ≤ 4096, the uint16_t cast cannot wrap.
int readAvailable(tComPort& port, int32_t inBound, char* buffer) {
    const auto count = std::min<int32_t>(inBound, static_cast<int32_t>(kReadChunk));
    return count > 0 ? port.Read(buffer, static_cast<uint16_t>(count)) : 0;
}

// ---- throughput ----------------------------------------------------------

double portSeconds(const std::string& block, Verifier& verifier) {
    Pty pty;
    OpenPort port(pty);
    QEventLoop loop;
    std::vector<char> buffer(kReadChunk);
    // The port announces data; each announcement is read in chunks into the verifier, and the loop
    // ends only once the verifier is complete.
    port->setOnDataAvail([&](QObject*, int32_t inBound) {
        const int n = readAvailable(*port, inBound, buffer.data());
        if (n > 0)
            verifier.take(buffer.data(), static_cast<size_t>(n));
        if (verifier.complete())
            loop.quit();
    });
    const auto start = Clock::now();
    Writer writer(pty.master(), block, kTotalBytes);
    runLoopWhileBytesCome(
        loop, writer, [&] { return verifier.received(); }, kThroughputLimit);
    return secondsSince(start);
}

double baselineSeconds(const std::string& block, Verifier& verifier) {
    Pty pty;
    // The baseline reads the same kind of pseudo-terminal directly, opened raw, with no port
    // component in between.
    const int fd = openRawSlave(pty.slavePath());
    const auto start = Clock::now();
    {
        Writer writer(pty.master(), block, kTotalBytes);
        pollAndReadAll(fd, verifier, writer, start, kThroughputLimit);
    }
    const double seconds = secondsSince(start);
    ::close(fd);
    return seconds;
}

// Three rounds, each way in turn; the median round counts.
bool measureThroughput() {
    const ThroughputRounds r = throughputRounds(makePattern(), kTotalBytes, portSeconds, baselineSeconds);
    print("ours_mb_per_s", r.ours);
    print("baseline_mb_per_s", r.baseline);
    print("throughput_ratio", r.ratio, 3);
    print("bytes_lost", static_cast<double>(r.lost), 0);
    // The baseline's losses are shown only when there are any. They do not decide the result: only
    // the port's losses and the ratio do.
    if (r.baselineLost != 0)
        print("baseline_bytes_lost", static_cast<double>(r.baselineLost), 0);
    // The port must reach 80% of the baseline's throughput and lose no byte.
    return r.ratio >= 0.8 && r.lost == 0;
}

// ---- latency -------------------------------------------------------------

// Nearest rank.
double percentile(std::vector<double> samples, double p) {
    // No samples give NaN, which fails every comparison in measureLatency.
    if (samples.empty())
        return NAN;
    std::sort(samples.begin(), samples.end());
    // With 1000 samples and p = 50, rank is 500 and index 499. A rank of 0 (p = 0) is raised to 1,
    // giving the smallest sample.
    const auto rank = static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(samples.size())));
    return samples[std::max<size_t>(rank, 1) - 1];
}

std::vector<double> latencySamples(tComPort& port, int master) {
    std::vector<double> samples;
    Clock::time_point sentAt;
    QEventLoop loop;
    // The send time is stored before the write; a failed write ends the loop early, leaving fewer
    // samples.
    const auto send = [&] {
        sentAt = Clock::now();
        if (::write(master, "x", 1) != 1)
            loop.quit();
    };
    port.setOnDataAvail([&](QObject*, int32_t inBound) {
        // The arrival time is taken before the read, so the read's own cost is not counted. The
        // next byte goes 1 ms after this one arrives, so only one byte is ever in flight.
        const auto arrived = Clock::now();
        char buffer[kReadChunk];
        if (readAvailable(port, inBound, buffer) <= 0)
            return;
        samples.push_back(std::chrono::duration<double, std::micro>(arrived - sentAt).count());
        if (samples.size() >= kLatencySamples)
            loop.quit();
        else
            QTimer::singleShot(1ms, Qt::PreciseTimer, &loop, send);
    });
    // The first byte is sent once the loop runs, not before it exists.
    QTimer::singleShot(0ms, &loop, send);
    runLoop(loop, kLatencyLimit);
    // The callback captures this function's locals by reference, so it is cleared before they go
    // out of scope; later events on the port then reach no dead loop.
    port.setOnDataAvail({});
    return samples;
}

bool measureLatency(tComPort& port, int master) {
    const std::vector<double> samples = latencySamples(port, master);
    const double p50 = percentile(samples, 50);
    const double p99 = percentile(samples, 99);
    if (samples.size() < kLatencySamples)
        print("latency_samples", static_cast<double>(samples.size()), 0);
    print("latency_p50_us", p50);
    print("latency_p99_us", p99);
    // Every sample must have come in, with a median of at most 50 µs and a 99th percentile of at
    // most 300 µs.
    return samples.size() >= kLatencySamples && p50 <= 50 && p99 <= 300;
}

// ---- idle ----------------------------------------------------------------

struct ThreadCost {
    long wakeups = 0;
    double cpuMs = 0;
};

std::string taskFile(int tid, const char* name) {
    return "/proc/self/task/" + std::to_string(tid) + "/" + name;
}

// Voluntary context switches count the times the thread went to sleep waiting; each one stands for
// a wake-up.
long voluntarySwitches(int tid) {
    std::ifstream status(taskFile(tid, "status"));
    const std::string key = "voluntary_ctxt_switches:";
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    }
    throw std::runtime_error("no context switch count for thread " + std::to_string(tid));
}

double cpuMs(int tid) {
    std::ifstream stat(taskFile(tid, "stat"));
    std::string line;
    std::getline(stat, line);
    // The command name may hold blanks; field 3 starts after its ") ".
    const size_t end = line.rfind(')');
    if (end == std::string::npos)
        throw std::runtime_error("no CPU time for thread " + std::to_string(tid));
    // Skipping ") " makes the first field read field 3. Fields 14 and 15 are the thread's user and
    // system time in clock ticks: at 100 ticks a second, 5 ticks are 50 ms.
    std::istringstream fields(line.substr(end + 2));
    std::string field;
    long ticks = 0;
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index >= 14)
            ticks += std::stol(field);
    }
    return 1000.0 * static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

ThreadCost threadCost(int tid) {
    return {voluntarySwitches(tid), cpuMs(tid)};
}

// The port is served by the main thread's event loop: while nothing
// arrives, that thread must sleep. The loop is ended by a timer at the end
// of the window, which wakes it once; that one is not counted.
bool measureIdle(int seconds) {
    settle(200ms);
    const int tid = platform::currentThreadId();
    const ThreadCost before = threadCost(tid);
    settle(std::chrono::seconds(seconds));
    const ThreadCost after = threadCost(tid);
    // The raw difference may drop below zero; it is clamped only for printing, and the check uses
    // it as is.
    const long wakeups = after.wakeups - before.wakeups - 1;
    const double cpu = after.cpuMs - before.cpuMs;
    print("idle_seconds", seconds, 0);
    print("idle_wakeups", static_cast<double>(std::max(wakeups, 0L)), 0);
    print("idle_cpu_ms", cpu);
    // CPU time comes in clock ticks; one tick is noise, not a cost.
    return wakeups <= 0 && cpu <= 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// ---- main ----------------------------------------------------------------

int idleSeconds(int argc, char** argv) {
    const char* value = std::getenv("MARBELIN_IDLE_SECONDS");
    // The command line overrides the environment, and a later --idle-seconds overrides an earlier
    // one. atoi turns text that is not a number into 0, and anything below 1 becomes 1.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--idle-seconds") == 0)
            value = argv[i + 1];
    }
    return value ? std::max(1, std::atoi(value)) : 10;
}

bool runAll(int seconds) {
    bool met = measureThroughput();
    Pty pty;
    OpenPort port(pty);
    // Each measurement sits to the left of &&, so it runs even after an earlier one has failed.
    // The idle window runs while this port is still open, so it measures that port's cost.
    met = measureLatency(*port, pty.master()) && met;
    met = measureIdle(seconds) && met;
    return met;
}

}  // namespace

int main(int argc, char** argv) {
    // The event loops and timers used by every measurement need this application object to exist
    // first.
    QCoreApplication app(argc, argv);
    try {
        const bool met = runAll(idleSeconds(argc, argv));
        std::printf("targets_met: %s\n", met ? "yes" : "no");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "serial_receive: %s\n", e.what());
        return 1;
    }
    return 0;
}
