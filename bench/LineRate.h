// A telephone system's call lines, fed at its line rate, and what the
// benchmarks measure about them: the bytes lost on the way into a file, and
// the CPU time of the process that carried them.
#pragma once

#include "bench/BenchSupport.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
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

inline size_t bytesLost(const std::string& sent, const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string received{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    Verifier verifier(sent, sent.size());
    verifier.take(received.data(), received.size());
    return verifier.lost();
}

// Until the file at `path` has `size` bytes, or the deadline.
inline void waitForFileSize(const std::string& path, size_t size, Clock::time_point deadline) {
    while (fileSize(path) < size && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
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
        for (int fd : fds)
            writeAllOf(fd, line);
    }
}

inline size_t lineRateLineCount() {
    return static_cast<size_t>(kLineRateBytesPerSecond * std::chrono::duration<double>(kLineRateDuration).count()) /
           kLineLength;
}

// One round of the program and a baseline program fed side by side.
struct LineRateRound {
    double programCpu = 0;
    double baselineCpu = 0;
    size_t lost = 0;
};

// Feeds the lines into both at once, waits until both files hold them, and
// takes the CPU time each process used meanwhile and what the program lost.
inline LineRateRound feedSideBySide(pid_t program, const std::string& programCalls, int toProgram, pid_t baseline,
                                    const std::string& baselineCalls, int toBaseline) {
    const size_t lineCount = lineRateLineCount();
    const double programBefore = processCpuSeconds(program);
    const double baselineBefore = processCpuSeconds(baseline);
    feedAtLineRate({toProgram, toBaseline}, lineCount);
    const auto deadline = Clock::now() + kRunLimit;
    waitForFileSize(programCalls, lineCount * kLineLength, deadline);
    waitForFileSize(baselineCalls, lineCount * kLineLength, deadline);
    LineRateRound result;
    result.programCpu = processCpuSeconds(program) - programBefore;
    result.baselineCpu = processCpuSeconds(baseline) - baselineBefore;
    result.lost = bytesLost(callLines(lineCount), programCalls);
    return result;
}

// Runs `round` kRounds times and prints the medians, the CPU per line and
// the ratio against `baseline` (the name in the figures: "cat", "socat").
// True when no byte was lost and the ratio is at most `maxRatio`.
template <typename Round>
bool measureLineRate(const char* baseline, double maxRatio, Round round) {
    std::vector<double> programCpu, baselineCpu, ratios;
    size_t lost = 0;
    for (int i = 0; i < kRounds; ++i) {
        const LineRateRound r = round(i);
        programCpu.push_back(r.programCpu);
        baselineCpu.push_back(r.baselineCpu);
        ratios.push_back(r.programCpu / std::max(r.baselineCpu, 1e-6));
        lost += r.lost;
    }
    const double lines = static_cast<double>(lineRateLineCount());
    const double ratio = median(ratios);
    const std::string prefix = std::string("line_rate_") + baseline;
    print("line_rate_lines", lines, 0);
    print("line_rate_bytes_lost", static_cast<double>(lost), 0);
    print("line_rate_program_cpu_s", median(programCpu), 3);
    print((prefix + "_cpu_s").c_str(), median(baselineCpu), 3);
    print("line_rate_program_us_per_line", median(programCpu) / lines * 1e6);
    print((prefix + "_us_per_line").c_str(), median(baselineCpu) / lines * 1e6);
    print("line_rate_cpu_ratio", ratio, 2);
    return lost == 0 && ratio <= maxRatio;
}

}  // namespace bench
