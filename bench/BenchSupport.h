// What the benchmarks share: a pseudo-terminal that plays the device, a
// writer thread feeding it, a check of what arrived, a port on its slave,
// and the event loop waiting. Header-only, as every bench/*.cpp is a program.
#pragma once

#include "rtl/ComCodes.h"
#include "serial/uComPort.h"
#include "tests/support/PtyPair.h"

#include <QEventLoop>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

constexpr size_t kWriteChunk = 65536;

// The machine may be shared: each way runs a few times, interleaved, so
// that neither a busy nor a lucky moment decides (the median round or the
// best one counts).
constexpr int kRounds = 3;
// A run that takes longer than this has hung.
constexpr std::chrono::seconds kRunLimit{120};
// Once everything was sent, a receiver that got nothing for this long will
// get nothing more: bytes went missing, and the run ends instead of waiting
// for kRunLimit.
constexpr std::chrono::seconds kQuietEnd{2};

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One `name: value` line, flushed at once so a hanging run still shows it.
inline void print(const char* name, double value, int decimals = 1) {
    std::printf("%s: %.*f\n", name, decimals, value);
    std::fflush(stdout);
}

// The test's pseudo-terminal, with a master that never blocks: the writer
// polls, so that a stalled reader cannot hang it.
class Pty : public testing_support::PtyPair {
public:
    Pty() { fcntl(master(), F_SETFL, fcntl(master(), F_GETFL) | O_NONBLOCK); }
};

// Plays the device: sends `total` bytes of `block`, repeated, into the master.
class Writer {
public:
    Writer(int fd, const std::string& block, size_t total)
        : fd_(fd), block_(block), total_(total), thread_([this] { run(); }) {}
    ~Writer() {
        stop_ = true;
        thread_.join();
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Everything was sent, or sending failed: nothing more comes.
    bool done() const { return done_; }

private:
    void run() {
        send();
        done_ = true;
    }
    void send() {
        size_t sent = 0;
        while (sent < total_ && !stop_) {
            pollfd p{fd_, POLLOUT, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            const size_t offset = sent % block_.size();
            const size_t length = std::min({block_.size() - offset, total_ - sent, kWriteChunk});
            const ssize_t n = ::write(fd_, block_.data() + offset, length);
            if (n > 0)
                sent += static_cast<size_t>(n);
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                return;
        }
    }

    int fd_;
    const std::string& block_;
    size_t total_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Compares what arrived with what the writer sent, as a stream: a byte that
// went missing counts once, and the bytes after it still count as arrived.
class Verifier {
public:
    Verifier(const std::string& block, size_t total) : block_(block), total_(total) {}

    void take(const char* data, size_t count) {
        received_ += count;
        for (size_t i = 0; i < count; ++i) {
            if (next_ < total_ && data[i] == block_[blockAt_])
                skip(1);  // the byte expected, as nearly always
            else
                takeUnexpected(data[i]);
        }
    }
    bool complete() const { return next_ >= total_; }
    // Bytes taken so far, right or wrong.
    size_t received() const { return received_; }
    // Missing bytes plus wrong or surplus ones.
    size_t lost() const { return missing_ + wrong_ + (total_ - std::min(next_, total_)); }

private:
    // Bytes went missing before this one: it is the first one sent after
    // the next expected that has its value (the gap is as short as the byte
    // allows); found nowhere ahead, it is a wrong or surplus byte.
    void takeUnexpected(char byte) {
        const size_t reach = std::min(kLookAhead, total_ - std::min(next_, total_));
        for (size_t ahead = 1, at = (blockAt_ + 1) % block_.size(); ahead < reach; ++ahead) {
            if (block_[at] == byte) {
                missing_ += ahead;
                skip(ahead + 1);
                return;
            }
            at = at + 1 == block_.size() ? 0 : at + 1;
        }
        ++wrong_;
    }
    void skip(size_t count) {
        next_ += count;
        blockAt_ += count;
        if (blockAt_ >= block_.size())
            blockAt_ %= block_.size();
    }

    // Farther than a writer's chunk and a terminal's buffer together.
    static constexpr size_t kLookAhead = 1024 * 1024;
    const std::string& block_;
    size_t total_;
    size_t next_ = 0;     // the position in what was sent of the next byte expected
    size_t blockAt_ = 0;  // next_ within the block
    size_t received_ = 0;
    size_t missing_ = 0;
    size_t wrong_ = 0;
};

// Tells when a receiver will get nothing more: its writer is done and the
// count it received has not changed for kQuietEnd.
class EndWatch {
public:
    EndWatch(const Writer& writer, std::function<size_t()> received)
        : writer_(writer), received_(std::move(received)) {}
    bool nothingMoreComes() {
        const size_t now = received_();
        if (!writer_.done() || now != lastCount_) {
            lastCount_ = now;
            lastChange_ = Clock::now();
        }
        return Clock::now() - lastChange_ >= kQuietEnd;
    }

private:
    const Writer& writer_;
    std::function<size_t()> received_;
    size_t lastCount_ = 0;
    Clock::time_point lastChange_ = Clock::now();
};

// The baseline the benchmarks measure the port against: a plain poll and
// read loop on `fd`, until every byte came, nothing more comes or the limit
// is reached.
inline void pollAndReadAll(int fd, Verifier& verifier, const Writer& writer, Clock::time_point start,
                           std::chrono::seconds limit) {
    char buffer[4096];
    EndWatch end(writer, [&] { return verifier.received(); });
    while (!verifier.complete() && !end.nothingMoreComes() && Clock::now() - start < limit) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            verifier.take(buffer, static_cast<size_t>(n));
    }
}

// The port's way and a baseline each taking `totalBytes` of `block`, kRounds
// times in turn; each way returns its seconds. The medians in MB/s, the
// median of the rounds' ratios and the bytes each way lost.
struct ThroughputRounds {
    double ours = 0;
    double baseline = 0;
    double ratio = 0;
    size_t lost = 0;
    size_t baselineLost = 0;
};

template <typename Ours, typename Baseline>
ThroughputRounds throughputRounds(const std::string& block, size_t totalBytes, Ours ours, Baseline baseline) {
    const double megabytes = static_cast<double>(totalBytes) / 1e6;
    std::vector<double> oursRates, baselineRates, ratios;
    ThroughputRounds result;
    for (int round = 0; round < kRounds; ++round) {
        Verifier oursCheck(block, totalBytes);
        Verifier baselineCheck(block, totalBytes);
        oursRates.push_back(megabytes / ours(block, oursCheck));
        baselineRates.push_back(megabytes / baseline(block, baselineCheck));
        ratios.push_back(oursRates.back() / baselineRates.back());
        result.lost += oursCheck.lost();
        result.baselineLost += baselineCheck.lost();
    }
    result.ours = median(oursRates);
    result.baseline = median(baselineRates);
    result.ratio = median(ratios);
    return result;
}

// A port on COM1 pointed at the pty's slave.
class OpenPort {
public:
    explicit OpenPort(const Pty& pty) {
        port_.PortDevices().SetDevicePath(1, pty.slavePath());
        port_.setComport(Com1);
        if (port_.Open() != tComPort::kOk)
            throw std::runtime_error("cannot open " + pty.slavePath());
    }
    OpenPort(const OpenPort&) = delete;
    OpenPort& operator=(const OpenPort&) = delete;
    tComPort& operator*() { return port_; }
    tComPort* operator->() { return &port_; }

private:
    tComPort port_{nullptr};
};

// The slave side as a plain reader sees it: raw, non-blocking.
inline int openRawSlave(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios tio{};
    if (fd < 0 || tcgetattr(fd, &tio) != 0) {
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("cannot open " + path);
    }
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

// A timer object of our own rather than singleShot: a leftover timeout
// must not end a later run of the same loop.
inline void runLoop(QEventLoop& loop, std::chrono::milliseconds limit) {
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(limit);
    loop.exec();
}

// runLoop for a receiver fed by `writer`, whose handler quits the loop once
// it has every byte: it also ends when nothing more comes (see EndWatch).
inline void runLoopWhileBytesCome(QEventLoop& loop, const Writer& writer, std::function<size_t()> received,
                                  std::chrono::milliseconds limit) {
    EndWatch end(writer, std::move(received));
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        if (end.nothingMoreComes())
            loop.quit();
    });
    watch.start(std::chrono::milliseconds(100));
    runLoop(loop, limit);
}

// Runs `self --kind path`, a measurement in a process of its own (so that
// its peak memory is its own), and reads the `name: value` lines it prints.
inline std::map<std::string, double> measured(const std::string& self, const char* kind, const std::string& path) {
    const std::string command = self + " --" + kind + " " + path;
    FILE* child = popen(command.c_str(), "r");
    if (child == nullptr)
        throw std::runtime_error("cannot run " + command);
    std::map<std::string, double> figures;
    char name[64];
    double value;
    while (std::fscanf(child, " %63[^:]: %lf", name, &value) == 2)
        figures[name] = value;
    if (pclose(child) != 0 || figures.empty())
        throw std::runtime_error(command + " failed");
    return figures;
}

// The lowest of each figure over runs: the busy machine's noise only adds.
inline void keepBest(std::map<std::string, double>& best, const std::map<std::string, double>& run) {
    for (const auto& [name, value] : run)
        best[name] = best.contains(name) ? std::min(best[name], value) : value;
}

}  // namespace bench
