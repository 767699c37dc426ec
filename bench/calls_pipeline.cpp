// The way from the serial line into the calls file: pseudo-terminal, port
// component, received-data handler, file — in raw and in whole-line mode,
// against cat copying the same kind of pseudo-terminal into a file.
//
// And the running program at a telephone system's line rate: its CPU time
// against cat's for the same feed.
//
// Usage: calls_pipeline [--line-rate-only]
#include "bench/BenchSupport.h"
#include "logger/ReceivedData.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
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

extern char** environ;

using namespace std::chrono_literals;
using namespace bench;

namespace {

constexpr size_t kLineLength = 60;
// Whole lines, so that whole-line mode gets to write the last one too.
constexpr size_t kLineCount = (20u * 1000u * 1000u + kLineLength - 1) / kLineLength;
constexpr size_t kTotalBytes = kLineCount * kLineLength;
constexpr auto kRunLimit = 120s;
// The machine may be shared: each way runs a few times, interleaved, and
// counts with its fastest run, so that a busy moment does not decide.
constexpr int kRounds = 3;

// A numbered call line, as a telephone system prints one; the number makes
// every line differ, so a lost or repeated chunk cannot line up again.
std::string callLine(size_t number) {
    char text[kLineLength];
    std::snprintf(text, sizeof text, "%07zu 14.05.24 09:31 Ltg 01 Tln 21 030 1234567", number);
    std::string line(text);
    line.resize(kLineLength - 2, ' ');
    return line + "\r\n";
}

std::string makeCallLines() {
    std::string lines;
    lines.reserve(kTotalBytes);
    for (size_t i = 0; i < kLineCount; ++i)
        lines += callLine(i);
    return lines;
}

size_t fileSize(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<size_t>(size);
}

size_t bytesLost(const std::string& sent, const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string received{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    Verifier verifier(sent, sent.size());
    verifier.take(received.data(), received.size());
    return verifier.lost();
}

struct Run {
    double seconds = 0;
    size_t lost = 0;
};

double megabytesPerSecond(const Run& run) {
    return kTotalBytes / 1e6 / run.seconds;
}

// The fastest of the rounds, with the bytes lost over all of them.
struct Figures {
    double mbPerSecond = 0;
    size_t lost = 0;

    void add(const Run& run) {
        mbPerSecond = std::max(mbPerSecond, megabytesPerSecond(run));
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
    port->setOnDataAvail([&](QObject*, int32_t inBound) {
        data.ReceiveChunk(inBound, [&](char* b, uint16_t c) { return port->Read(b, c); }, fullLine, {});
        if (fileSize(path) >= kTotalBytes)
            loop.quit();
    });
    const auto start = Clock::now();
    double seconds = 0;
    {
        Writer writer(pty.master(), lines, kTotalBytes);
        runLoop(loop, kRunLimit);
        seconds = secondsSince(start);
    }
    return {seconds, bytesLost(lines, path)};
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

void waitForFileSize(const std::string& path, size_t size, Clock::time_point start) {
    while (fileSize(path) < size && Clock::now() - start < kRunLimit)
        std::this_thread::sleep_for(1ms);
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
        waitForFileSize(path, kTotalBytes, start);
        seconds = secondsSince(start);
    }
    return {seconds, bytesLost(lines, path)};
}

// ---- line rate: the running program against cat ----------------------------

// A telephone system at full speed: 60-byte lines at 11,520 bytes per
// second (115,200 baud), each line a write of its own.
constexpr double kLineRateBytesPerSecond = 11520;
constexpr auto kLineRateDuration = 15s;

// CPU time of a process so far, in seconds: what the scheduler counted for
// each of its threads, to the nanosecond.
double processCpuSeconds(pid_t pid) {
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

// Sends the lines at the line rate, one write each.
void feedAtLineRate(int master, size_t lineCount) {
    const auto period = std::chrono::duration<double>(kLineLength / kLineRateBytesPerSecond);
    const auto start = Clock::now();
    for (size_t i = 0; i < lineCount; ++i) {
        std::this_thread::sleep_until(start +
                                      std::chrono::duration_cast<Clock::duration>(period * static_cast<double>(i)));
        const std::string line = callLine(i);
        size_t done = 0;
        while (done < line.size()) {
            const ssize_t n = ::write(master, line.data() + done, line.size() - done);
            if (n > 0)
                done += static_cast<size_t>(n);
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                throw std::runtime_error("pty write failed");
        }
    }
}

size_t lineRateLineCount() {
    return static_cast<size_t>(kLineRateBytesPerSecond * std::chrono::duration<double>(kLineRateDuration).count()) /
           kLineLength;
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

// The CPU time `pid` spends while the lines go through it into `calls`.
double cpuForLineRate(pid_t pid, const Pty& pty, const std::string& calls, size_t lineCount) {
    const double before = processCpuSeconds(pid);
    feedAtLineRate(pty.master(), lineCount);
    waitForFileSize(calls, lineCount * kLineLength, Clock::now());
    return processCpuSeconds(pid) - before;
}

double programLineRateCpu(const QTemporaryDir& folder, size_t& lost) {
    Pty pty;
    const std::string calls = folder.filePath("line-rate.txt").toStdString();
    const std::string ini = folder.filePath("line-rate.ini").toStdString();
    std::ofstream(ini) << "[General]\nCallsFile=" << calls << "\n[Ports]\nCOM2=" << pty.slavePath() << "\n";
    std::filesystem::remove(calls);

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(environment);
    program.start(KALVORIN_PATH, {"-i", QString::fromStdString(ini)});
    if (!program.waitForStarted(5000))
        throw std::runtime_error("cannot start the program");
    const pid_t pid = static_cast<pid_t>(program.processId());
    const auto start = Clock::now();
    while (!holds(pid, pty.slavePath()) && Clock::now() - start < 10s)
        std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(500ms);  // start-up is not what is measured

    const size_t lineCount = lineRateLineCount();
    const double cpu = cpuForLineRate(pid, pty, calls, lineCount);
    program.terminate();
    program.waitForFinished(10000);
    std::string lines;
    for (size_t i = 0; i < lineCount; ++i)
        lines += callLine(i);
    lost = bytesLost(lines, calls);
    return cpu;
}

double catLineRateCpu(const QTemporaryDir& folder) {
    Pty pty;
    const std::string calls = folder.filePath("line-rate-cat.txt").toStdString();
    const int slave = openRawSlave(pty.slavePath());
    fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) & ~O_NONBLOCK);
    const int output = createFile(calls);
    CatProcess cat(slave, output);
    ::close(slave);
    ::close(output);
    return cpuForLineRate(cat.pid(), pty, calls, lineRateLineCount());
}

// ---- main ----------------------------------------------------------------

bool runAll(bool lineRateOnly) {
    QTemporaryDir folder;
    if (!folder.isValid())
        throw std::runtime_error("no temporary folder");
    const auto inFolder = [&](const char* name) { return folder.filePath(name).toStdString(); };
    const std::string lines = makeCallLines();

    Figures raw, wholeLine, cat;
    for (int round = 0; round < (lineRateOnly ? 0 : kRounds); ++round) {
        raw.add(pipelineRun(lines, inFolder("raw.txt"), false));
        wholeLine.add(pipelineRun(lines, inFolder("whole-line.txt"), true));
        cat.add(catRun(lines, inFolder("cat.txt")));
    }
    const size_t lost = raw.lost + wholeLine.lost;
    const double ratio = lineRateOnly ? 1 : std::min(raw.mbPerSecond, wholeLine.mbPerSecond) / cat.mbPerSecond;
    if (!lineRateOnly) {
        print("bytes_lost", static_cast<double>(lost), 0);
        if (cat.lost != 0)
            print("cat_bytes_lost", static_cast<double>(cat.lost), 0);
        print("raw_mb_per_s", raw.mbPerSecond);
        print("whole_line_mb_per_s", wholeLine.mbPerSecond);
        print("cat_mb_per_s", cat.mbPerSecond);
        print("pipeline_ratio", ratio, 3);
    }

    size_t lineRateLost = 0;
    const double programCpu = programLineRateCpu(folder, lineRateLost);
    const double catCpu = catLineRateCpu(folder);
    const double cpuRatio = programCpu / std::max(catCpu, 0.01);
    print("line_rate_bytes_lost", static_cast<double>(lineRateLost), 0);
    print("line_rate_program_cpu_s", programCpu, 3);
    print("line_rate_cat_cpu_s", catCpu, 3);
    print("line_rate_cpu_ratio", cpuRatio, 2);
    return lost == 0 && lineRateLost == 0 && ratio >= 0.3 && cpuRatio <= 2;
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
