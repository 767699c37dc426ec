// The way from the serial line into the calls file: pseudo-terminal, port
// component, received-data handler, file — in raw and in whole-line mode,
// against cat copying the same kind of pseudo-terminal into a file. And the
// received-data handler alone with text that has no line end, which
// whole-line mode holds until 64 KiB make a line: it must cost no more per
// byte than raw mode.
//
// And the running program at a telephone system's line rate: its CPU time
// against cat's for the same feed, and against a bare Qt program's that only
// copies the terminal into a file (qt_loop_copy: the floor of any program
// on Qt's event loop), all fed and measured at the same time;
// its start-up time until the port is open, and its memory and wake-ups
// while idle.
//
// Usage: calls_pipeline [--line-rate-only]
#include "bench/BenchSupport.h"
#include "bench/LineRate.h"
#include "logger/ReceivedData.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using namespace std::chrono_literals;
using namespace bench;

namespace {

// Whole lines, so that whole-line mode gets to write the last one too.
constexpr size_t kLineCount = (20u * 1000u * 1000u + kLineLength - 1) / kLineLength;
constexpr size_t kTotalBytes = kLineCount * kLineLength;

struct Run {
    double seconds = 0;
    size_t lost = 0;
};

double megabytesPerSecond(const Run& run) {
    return kTotalBytes / 1e6 / run.seconds;
}

// Each round's figure, with the bytes lost over all of them.
struct Figures {
    std::vector<double> mbPerSecond;
    size_t lost = 0;

    void add(const Run& run) {
        mbPerSecond.push_back(megabytesPerSecond(run));
        lost += run.lost;
    }
};

// ---- the program's way ---------------------------------------------------

Run pipelineRun(const std::string& lines, const std::string& path, bool fullLine) {
    std::filesystem::remove(path);  // the calls file is appended to
    TCallsFile callsFile(path);
    TReceivedData data(callsFile);
    Pty pty;
    OpenPort port(pty);
    QEventLoop loop;
    // Once the last byte is read, the handler has written it too.
    size_t bytesRead = 0;
    const auto read = [&](char* buffer, uint16_t count) {
        const int32_t n = port->Read(buffer, count);
        bytesRead += static_cast<size_t>(std::max(n, 0));
        return n;
    };
    port->setOnDataAvail([&](QObject*, int32_t inBound) {
        data.ReceiveChunk(inBound, read, fullLine, {});
        if (bytesRead >= kTotalBytes)
            loop.quit();
    });
    const auto start = Clock::now();
    double seconds = 0;
    {
        Writer writer(pty.master(), lines, kTotalBytes);
        runLoopWhileBytesCome(
            loop, writer, [&] { return bytesRead; }, kRunLimit);
        seconds = secondsSince(start);
    }
    return {seconds, bytesLost(lines, kTotalBytes, path)};
}

// ---- text without line ends ----------------------------------------------

constexpr size_t kUnendedBytes = 100u * 1000u * 1000u;

// Letters and blanks, no line end; the block's length is no multiple of a
// chunk, so that the chunks cut it everywhere.
std::string unendedText() {
    std::string block(1000003, ' ');
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i % 9 == 0 ? ' ' : 'a' + i % 26);
    return block;
}

// The received-data handler fed from memory, as the port hands it chunks,
// into the calls file; the unfinished line goes in at the end.
Run unendedRun(const std::string& block, const std::string& path, bool fullLine) {
    std::filesystem::remove(path);
    TCallsFile callsFile(path);
    TReceivedData data(callsFile);
    size_t fed = 0;
    const auto read = [&](char* buffer, uint16_t count) {
        const size_t at = fed % block.size();
        const size_t n = std::min({size_t{count}, kUnendedBytes - fed, block.size() - at});
        std::copy_n(block.data() + at, n, buffer);
        fed += n;
        return static_cast<int32_t>(n);
    };
    const auto start = Clock::now();
    while (fed < kUnendedBytes)
        data.ReceiveChunk(TReceivedData::kMaxChunk, read, fullLine, {});
    data.FlushHeldLine();
    const double seconds = secondsSince(start);
    return {seconds, bytesLost(block, kUnendedBytes, path)};
}

// Whole-line mode against raw mode on text without line ends, in turns.
bool measureUnendedText(const QTemporaryDir& folder) {
    const std::string block = unendedText();
    const std::string path = folder.filePath("unended.txt").toStdString();
    std::vector<double> raw, wholeLine, ratios;
    size_t lost = 0;
    for (int round = 0; round < kRounds; ++round) {
        const Run rawRun = unendedRun(block, path, false);
        const Run wholeLineRun = unendedRun(block, path, true);
        raw.push_back(kUnendedBytes / 1e6 / rawRun.seconds);
        wholeLine.push_back(kUnendedBytes / 1e6 / wholeLineRun.seconds);
        ratios.push_back(wholeLine.back() / raw.back());
        lost += rawRun.lost + wholeLineRun.lost;
    }
    std::filesystem::remove(path);
    const double ratio = median(ratios);
    print("unended_bytes_lost", static_cast<double>(lost), 0);
    print("unended_raw_mb_per_s", median(raw));
    print("unended_whole_line_mb_per_s", median(wholeLine));
    print("unended_ratio", ratio, 3);
    return lost == 0 && ratio >= 1;
}

// ---- cat -----------------------------------------------------------------

// /bin/cat copying `input` into `output`; ended and reaped on destruction.
class CatProcess {
public:
    CatProcess(int input, int output) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
        char name[] = "cat";
        char* argv[] = {name, nullptr};
        const int error = posix_spawn(&pid_, "/bin/cat", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0)
            throw std::runtime_error("cannot start /bin/cat");
    }
    ~CatProcess() {
        // cat waits for more input forever; it has done its part.
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    CatProcess(const CatProcess&) = delete;
    CatProcess& operator=(const CatProcess&) = delete;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

int createFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot create " + path);
    return fd;
}

Run catRun(const std::string& lines, const std::string& path) {
    Pty pty;
    const int slave = openRawSlave(pty.slavePath());
    // cat reads blocking: a non-blocking stdin would end it at the first gap.
    fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) & ~O_NONBLOCK);
    const int output = createFile(path);
    double seconds = 0;
    {
        CatProcess cat(slave, output);
        ::close(slave);
        ::close(output);
        const auto start = Clock::now();
        Writer writer(pty.master(), lines, kTotalBytes);
        waitForFileSize(path, kTotalBytes, start + kRunLimit);
        seconds = secondsSince(start);
    }
    return {seconds, bytesLost(lines, kTotalBytes, path)};
}

// ---- the running program ---------------------------------------------------

constexpr int kStarts = 5;
constexpr auto kIdleWindow = 10s;

// The value of `key` (a number) in a /proc status file.
long statusValue(const std::string& path, const std::string& key) {
    std::ifstream status(path);
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    }
    return -1;
}

// Times the process's threads went to sleep and were woken again.
long processWakeUps(pid_t pid) {
    long wakeUps = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error))
        wakeUps += statusValue((task.path() / "status").string(), "voluntary_ctxt_switches:");
    return wakeUps;
}

// Whether the process has `path` open.
bool holds(pid_t pid, const std::string& path) {
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code linkError;
        if (std::filesystem::read_symlink(entry.path(), linkError) == path)
            return true;
    }
    return false;
}

// A Qt program started and waited for until it holds `device` open; ended
// on destruction.
class OffscreenProcess {
public:
    OffscreenProcess(const char* path, const QStringList& arguments, const std::string& device)
        : process_(path, arguments) {
        while (!holds(pid(), device)) {
            if (Clock::now() - process_.started() > 10s)
                throw std::runtime_error(std::string(path) + " does not open " + device);
            std::this_thread::sleep_for(1ms);
        }
        secondsToOpen_ = secondsSince(process_.started());
    }

    pid_t pid() const { return process_.pid(); }
    // From the start of the process until it held the device open.
    double secondsToOpen() const { return secondsToOpen_; }

private:
    ChildProcess process_;
    double secondsToOpen_ = 0;
};

// The program on its own settings file, logging the pseudo-terminal's slave
// into `calls`; ended on destruction.
class Program {
public:
    Program(const QTemporaryDir& folder, const std::string& name, const Pty& pty)
        : calls_(folder.filePath(QString::fromStdString(name + ".txt")).toStdString()),
          process_(KALVORIN_PATH, {"-i", writeSettings(folder, name, pty.slavePath(), calls_)}, pty.slavePath()) {}

    pid_t pid() const { return process_.pid(); }
    const std::string& calls() const { return calls_; }
    double secondsToOpen() const { return process_.secondsToOpen(); }

private:
    // Settings that log `device` into `calls`, with no calls file there yet.
    static QString writeSettings(const QTemporaryDir& folder, const std::string& name, const std::string& device,
                                 const std::string& calls) {
        const QString ini = folder.filePath(QString::fromStdString(name + ".ini"));
        std::ofstream(ini.toStdString()) << "[General]\nCallsFile=" << calls << "\n[Ports]\nCOM2=" << device << "\n";
        std::filesystem::remove(calls);
        return ini;
    }

    std::string calls_;
    OffscreenProcess process_;
};

// The program, cat and the bare Qt loop side by side, each on a
// pseudo-terminal of its own, fed the same lines at the same moments:
// whatever else the machine does at the time, it does to all three.
LineRateRound lineRateRound(const QTemporaryDir& folder, int round) {
    Pty programPty;
    Pty catPty;
    Pty qtLoopPty;
    const Program program(folder, "line-rate-" + std::to_string(round), programPty);

    const std::string catCalls = folder.filePath("line-rate-cat.txt").toStdString();
    const int slave = openRawSlave(catPty.slavePath());
    fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) & ~O_NONBLOCK);
    const int output = createFile(catCalls);
    const CatProcess cat(slave, output);
    ::close(slave);
    ::close(output);

    const std::string qtLoopCalls = folder.filePath(QString("line-rate-qt-loop-%1.txt").arg(round)).toStdString();
    const OffscreenProcess qtLoop(QT_LOOP_COPY_PATH,
                                  {QString::fromStdString(qtLoopPty.slavePath()), QString::fromStdString(qtLoopCalls)},
                                  qtLoopPty.slavePath());
    std::this_thread::sleep_for(500ms);  // start-up is not what is measured here

    return feedSideBySide({{program.pid(), program.calls(), programPty.master()},
                           {cat.pid(), catCalls, catPty.master()},
                           {qtLoop.pid(), qtLoopCalls, qtLoopPty.master()}});
}

// Start-up until the port is open, and what the program costs while it
// waits for calls: memory, wake-ups and CPU time.
void measureStartAndIdle(const QTemporaryDir& folder) {
    std::vector<double> starts;
    for (int i = 0; i < kStarts; ++i) {
        Pty pty;
        starts.push_back(Program(folder, "start-" + std::to_string(i), pty).secondsToOpen());
    }
    print("start_to_port_open_ms", median(starts) * 1000);

    Pty pty;
    const Program program(folder, "idle", pty);
    std::this_thread::sleep_for(2s);
    const long wakeUpsBefore = processWakeUps(program.pid());
    const double cpuBefore = processCpuSeconds(program.pid());
    std::this_thread::sleep_for(kIdleWindow);
    const std::string status = "/proc/" + std::to_string(program.pid()) + "/status";
    print("idle_seconds", std::chrono::duration<double>(kIdleWindow).count(), 0);
    print("program_idle_wakeups", static_cast<double>(processWakeUps(program.pid()) - wakeUpsBefore), 0);
    print("program_idle_cpu_ms", (processCpuSeconds(program.pid()) - cpuBefore) * 1000);
    print("program_idle_rss_mb", static_cast<double>(statusValue(status, "VmRSS:")) / 1024);
    print("program_idle_pss_mb",
          static_cast<double>(statusValue("/proc/" + std::to_string(program.pid()) + "/smaps_rollup", "Pss:")) / 1024);
}

// ---- main ----------------------------------------------------------------

bool runAll(bool lineRateOnly) {
    QTemporaryDir folder;
    if (!folder.isValid())
        throw std::runtime_error("no temporary folder");
    const auto inFolder = [&](const char* name) { return folder.filePath(name).toStdString(); };
    bool met = true;
    if (!lineRateOnly) {
        const std::string lines = callLines(kLineCount);
        Figures raw, wholeLine, cat;
        std::vector<double> ratios;
        for (int round = 0; round < kRounds; ++round) {
            raw.add(pipelineRun(lines, inFolder("raw.txt"), false));
            wholeLine.add(pipelineRun(lines, inFolder("whole-line.txt"), true));
            cat.add(catRun(lines, inFolder("cat.txt")));
            ratios.push_back(std::min(raw.mbPerSecond.back(), wholeLine.mbPerSecond.back()) / cat.mbPerSecond.back());
        }
        const double ratio = median(ratios);
        const size_t lost = raw.lost + wholeLine.lost;
        print("bytes_lost", static_cast<double>(lost), 0);
        if (cat.lost != 0)
            print("cat_bytes_lost", static_cast<double>(cat.lost), 0);
        print("raw_mb_per_s", median(raw.mbPerSecond));
        print("whole_line_mb_per_s", median(wholeLine.mbPerSecond));
        print("cat_mb_per_s", median(cat.mbPerSecond));
        print("pipeline_ratio", ratio, 3);
        met = lost == 0 && ratio >= 0.6;
        met = measureUnendedText(folder) && met;
    }
    met = measureLineRate({"cat", "qt_loop"}, 1.5, [&](int round) { return lineRateRound(folder, round); }) && met;
    if (!lineRateOnly)
        measureStartAndIdle(folder);
    return met;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    try {
        const bool met = runAll(argc > 1 && std::string(argv[1]) == "--line-rate-only");
        std::printf("targets_met: %s\n", met ? "yes" : "no");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "calls_pipeline: %s\n", e.what());
        return 1;
    }
    return 0;
}
