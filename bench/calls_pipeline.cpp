// The way from the serial line into the calls file: pseudo-terminal, port
// component, received-data handler, file — in raw and in whole-line mode,
// against cat copying the same kind of pseudo-terminal into a file.
//
// Usage: calls_pipeline
#include "bench/BenchSupport.h"
#include "calls/MemoFrm.h"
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
    const std::string received {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    Verifier verifier(sent, sent.size());
    verifier.take(received.data(), received.size());
    return verifier.lost();
}

struct Run {
    double seconds = 0;
    size_t lost = 0;
};

double megabytesPerSecond(const Run& run) { return kTotalBytes / 1e6 / run.seconds; }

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
    CallsFileName = path;
    TCallsFile callsFile;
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

// ---- main ----------------------------------------------------------------

bool runAll() {
    QTemporaryDir folder;
    if (!folder.isValid())
        throw std::runtime_error("no temporary folder");
    const auto inFolder = [&](const char* name) { return folder.filePath(name).toStdString(); };
    const std::string lines = makeCallLines();

    Figures raw, wholeLine, cat;
    for (int round = 0; round < kRounds; ++round) {
        raw.add(pipelineRun(lines, inFolder("raw.txt"), false));
        wholeLine.add(pipelineRun(lines, inFolder("whole-line.txt"), true));
        cat.add(catRun(lines, inFolder("cat.txt")));
    }
    const size_t lost = raw.lost + wholeLine.lost;
    const double ratio = std::min(raw.mbPerSecond, wholeLine.mbPerSecond) / cat.mbPerSecond;

    print("bytes_lost", static_cast<double>(lost), 0);
    if (cat.lost != 0)
        print("cat_bytes_lost", static_cast<double>(cat.lost), 0);
    print("raw_mb_per_s", raw.mbPerSecond);
    print("whole_line_mb_per_s", wholeLine.mbPerSecond);
    print("cat_mb_per_s", cat.mbPerSecond);
    print("pipeline_ratio", ratio, 3);
    return lost == 0 && ratio >= 0.3;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    try {
        const bool met = runAll();
        std::printf("targets_met: %s\n", met ? "yes" : "no");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "calls_pipeline: %s\n", e.what());
        return 1;
    }
    return 0;
}
