// A telephone system's call lines, fed at its line rate, and what the
// benchmarks measure about them: the bytes lost on the way into a file, and
// the CPU time of the process that carried them.
#pragma once

#include "bench/BenchSupport.h"

#include <QProcess>
#include <QStringList>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace bench {

constexpr size_t kLineLength = 60;

// A numbered call line, as a telephone system prints one; the number makes
// every line differ, so a lost or repeated chunk cannot line up again.
inline std::string callLine(size_t number) {
    char text[kLineLength];
    std::snprintf(text, sizeof text, "%07zu 14.05.24 09:31 Ltg 01 Tln 21 030 1234567", number);
    std::string line(text);
    line.resize(kLineLength - 2, ' ');
    return line + "\r\n";
}

inline std::string callLines(size_t lineCount) {
    std::string lines;
    lines.reserve(lineCount * kLineLength);
    for (size_t i = 0; i < lineCount; ++i)
        lines += callLine(i);
    return lines;
}

inline size_t fileSize(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<size_t>(size);
}

// What the file at `path` lacks of `total` bytes of `block` repeated, or
// has wrong or too much (see Verifier).
inline size_t bytesLost(const std::string& block, size_t total, const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    Verifier verifier(block, total);
    std::vector<char> buffer(1024 * 1024);
    while (file.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || file.gcount() > 0)
        verifier.take(buffer.data(), static_cast<size_t>(file.gcount()));
    return verifier.lost();
}

// Until the file at `path` has `size` bytes, or has not grown for
// kQuietEnd (bytes went missing: more will not come), or the deadline.
inline void waitForFileSize(const std::string& path, size_t size, Clock::time_point deadline) {
    size_t lastSize = 0;
    auto lastGrowth = Clock::now();
    for (size_t now; (now = fileSize(path)) < size && Clock::now() < deadline;) {
        if (now != lastSize) {
            lastSize = now;
            lastGrowth = Clock::now();
        } else if (Clock::now() - lastGrowth >= kQuietEnd) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A telephone system at full speed: 60-byte lines at 11,520 bytes per
// second (115,200 baud), each line a write of its own.
constexpr double kLineRateBytesPerSecond = 11520;
constexpr std::chrono::seconds kLineRateDuration{20};

// CPU time of a process so far, in seconds: what the scheduler counted for
// each of its threads, to the nanosecond.
inline double processCpuSeconds(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    double seconds = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream file(task.path() / "schedstat");
        unsigned long long nanoseconds = 0;
        if (file >> nanoseconds)
            seconds += static_cast<double>(nanoseconds) / 1e9;
    }
    return seconds;
}

// A receiver started as a process of its own, ended on destruction. Qt
// programs run on the offscreen platform, as the program runs here.
class ChildProcess {
public:
    enum class Platform { Offscreen, AsIs };

    ChildProcess(const QString& program, const QStringList& arguments, Platform platform = Platform::Offscreen,
                 const std::string& whenMissing = {})
        : started_(Clock::now()) {
        if (platform == Platform::Offscreen) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("QT_QPA_PLATFORM", "offscreen");
            process_.setProcessEnvironment(environment);
        }
        process_.start(program, arguments);
        if (!process_.waitForStarted(5000))
            throw std::runtime_error(whenMissing.empty() ? "cannot start " + program.toStdString() : whenMissing);
    }
    ~ChildProcess() {
        process_.terminate();
        process_.waitForFinished(10000);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return static_cast<pid_t>(process_.processId()); }
    Clock::time_point started() const { return started_; }

private:
    Clock::time_point started_;
    QProcess process_;
};

// Into a non-blocking descriptor (a pseudo-terminal's master, a socket):
// a full one is tried again until it takes the rest.
inline void writeAllOf(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            throw std::runtime_error("write failed");
    }
}

// Sends each line at the line rate, one write each, into every descriptor
// at the same moment: whatever else the machine does at the time, it does
// to every receiver.
inline void feedAtLineRate(const std::vector<int>& fds, size_t lineCount) {
    const auto period = std::chrono::duration<double>(kLineLength / kLineRateBytesPerSecond);
    const auto start = Clock::now();
    for (size_t i = 0; i < lineCount; ++i) {
        std::this_thread::sleep_until(start +
                                      std::chrono::duration_cast<Clock::duration>(period * static_cast<double>(i)));
        const std::string line = callLine(i);
        // Each receiver is first in turn: the first one woken shares the
        // processors with the feeder still writing to the others.
        for (size_t k = 0; k < fds.size(); ++k)
            writeAllOf(fds[(i + k) % fds.size()], line);
    }
}

inline size_t lineRateLineCount() {
    return static_cast<size_t>(kLineRateBytesPerSecond * std::chrono::duration<double>(kLineRateDuration).count()) /
           kLineLength;
}

// One who is fed at line rate: a process, the file it copies the lines
// into, and the descriptor its lines are written to.
struct Receiver {
    pid_t pid = -1;
    std::string calls;
    int input = -1;
};

// One round side by side: each receiver's CPU time and bytes lost, in the
// order they were given.
struct LineRateRound {
    std::vector<double> cpu;
    std::vector<size_t> lost;
};

// Feeds the lines into all at once, waits until every file holds them, and
// takes the CPU time each process used meanwhile and what each lost.
inline LineRateRound feedSideBySide(const std::vector<Receiver>& receivers) {
    const size_t lineCount = lineRateLineCount();
    std::vector<double> before;
    std::vector<int> inputs;
    for (const Receiver& receiver : receivers) {
        before.push_back(processCpuSeconds(receiver.pid));
        inputs.push_back(receiver.input);
    }
    feedAtLineRate(inputs, lineCount);
    const auto deadline = Clock::now() + kRunLimit;
    for (const Receiver& receiver : receivers)
        waitForFileSize(receiver.calls, lineCount * kLineLength, deadline);
    LineRateRound result;
    for (size_t i = 0; i < receivers.size(); ++i)
        result.cpu.push_back(processCpuSeconds(receivers[i].pid) - before[i]);
    const std::string sent = callLines(lineCount);
    for (const Receiver& receiver : receivers)
        result.lost.push_back(bytesLost(sent, sent.size(), receiver.calls));
    return result;
}

// The median over the rounds of one receiver's CPU time divided by
// another's.
inline double medianRatio(const std::vector<LineRateRound>& rounds, size_t numerator, size_t denominator) {
    std::vector<double> ratios;
    for (const LineRateRound& r : rounds)
        ratios.push_back(r.cpu[numerator] / std::max(r.cpu[denominator], 1e-6));
    return median(ratios);
}

// Runs `round` kRounds times; each round gives the program first, then the
// baseline named first in `others` (in the figures: "cat", "socat"), then
// the rest of `others`: floors the program is shown against. Prints the
// medians, the CPU per line and the program's ratio against the baseline,
// then each floor's figures, its ratio against the baseline and the
// program's against it. True when neither the program nor a floor lost a
// byte and the program's ratio is at most `maxRatio`.
template <typename Round>
bool measureLineRate(const std::vector<std::string>& others, double maxRatio, Round round) {
    std::vector<LineRateRound> rounds;
    for (int i = 0; i < kRounds; ++i)
        rounds.push_back(round(i));
    const auto medianCpu = [&](size_t receiver) {
        std::vector<double> cpu;
        for (const LineRateRound& r : rounds)
            cpu.push_back(r.cpu[receiver]);
        return median(cpu);
    };
    const auto lost = [&](size_t receiver) {
        size_t bytes = 0;
        for (const LineRateRound& r : rounds)
            bytes += r.lost[receiver];
        return bytes;
    };
    const auto figure = [](const std::string& name) { return "line_rate_" + name; };
    const double lines = static_cast<double>(lineRateLineCount());
    const double ratio = medianRatio(rounds, 0, 1);
    print("line_rate_lines", lines, 0);
    print("line_rate_bytes_lost", static_cast<double>(lost(0)), 0);
    print("line_rate_program_cpu_s", medianCpu(0), 3);
    print(figure(others[0] + "_cpu_s").c_str(), medianCpu(1), 3);
    print("line_rate_program_us_per_line", medianCpu(0) / lines * 1e6);
    print(figure(others[0] + "_us_per_line").c_str(), medianCpu(1) / lines * 1e6);
    print("line_rate_cpu_ratio", ratio, 2);
    bool met = lost(0) == 0 && ratio <= maxRatio;
    for (size_t i = 1; i < others.size(); ++i) {
        const std::string& name = others[i];
        const size_t floor = i + 1;  // the program comes first in a round
        print(figure(name + "_bytes_lost").c_str(), static_cast<double>(lost(floor)), 0);
        print(figure(name + "_cpu_s").c_str(), medianCpu(floor), 3);
        print(figure(name + "_us_per_line").c_str(), medianCpu(floor) / lines * 1e6);
        print(figure(name + "_ratio").c_str(), medianRatio(rounds, floor, 1), 2);
        print(figure("ratio_to_" + name).c_str(), medianRatio(rounds, 0, floor), 2);
        met = met && lost(floor) == 0;
    }
    return met;
}

}  // namespace bench
