// linesim: a simulated serial device on a pseudo-terminal.
//
//   linesim [--link PATH] [--record FILE] [--wait-open]
//           (--script FILE | --demo [--interval MS])
//
// Prints the device path on its first line of output, then plays the script
// (or a call line every few seconds in demo mode) and appends whatever the
// program sends to the device to the record file. Runs until SIGINT, SIGTERM
// or SIGHUP; the link is removed on the way out.
#include "tools/linesim/Script.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::string link;
    std::string record;
    std::string script;
    bool demo = false;
    bool waitOpen = false;
    int intervalMs = 3000;
};

[[noreturn]] void usage() {
    std::cerr << "usage: linesim [--link PATH] [--record FILE] [--wait-open]\n"
                 "               (--script FILE | --demo [--interval MS])\n";
    std::exit(2);
}

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usage();
            return argv[++i];
        };
        if (arg == "--link")
            options.link = value();
        else if (arg == "--record")
            options.record = value();
        else if (arg == "--script")
            options.script = value();
        else if (arg == "--demo")
            options.demo = true;
        else if (arg == "--wait-open")
            options.waitOpen = true;
        else if (arg == "--interval")
            options.intervalMs = std::stoi(value());
        else
            usage();
    }
    if (options.demo == !options.script.empty() || options.intervalMs <= 0)
        usage();
    return options;
}

void makeRaw(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
    }
}

class Device {
public:
    Device() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            throw std::runtime_error("cannot create a pseudo-terminal");
        slavePath_ = ptsname(master_);
        makeRaw(master_);
        // Holding the slave open keeps its raw settings (a pseudo-terminal
        // resets them whenever it is opened afresh) and keeps the master
        // readable between two openers.
        slave_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ < 0)
            throw std::runtime_error("cannot open " + slavePath_);
        makeRaw(slave_);
    }
    ~Device() {
        ::close(slave_);
        ::close(master_);
    }
    int master() const { return master_; }
    const std::string& slavePath() const { return slavePath_; }

    void send(const std::string& bytes) const {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (n < 0)
                throw std::runtime_error(std::string("write: ") + std::strerror(errno));
            done += static_cast<size_t>(n);
        }
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

class Link {
public:
    Link(const std::string& target, std::string path) : path_(std::move(path)) {
        if (path_.empty())
            return;
        const std::string temporary = path_ + ".linesim";
        ::unlink(temporary.c_str());
        if (::symlink(target.c_str(), temporary.c_str()) != 0 || ::rename(temporary.c_str(), path_.c_str()) != 0)
            throw std::runtime_error("cannot link " + path_);
        target_ = target;
    }
    ~Link() {
        // Leave the link alone if another device has taken the name since.
        char current[4096];
        const ssize_t n = ::readlink(path_.c_str(), current, sizeof current - 1);
        if (!target_.empty() && n > 0 && std::string(current, static_cast<size_t>(n)) == target_)
            ::unlink(path_.c_str());
    }

private:
    std::string path_;
    std::string target_;
};

int signalsFd() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    return signalfd(-1, &signals, SFD_CLOEXEC);
}

// What the device does next, and when.
class Player {
public:
    explicit Player(const Options& options) : options_(options) {
        if (!options.demo) {
            std::ifstream in(options.script);
            if (!in)
                throw std::runtime_error("cannot read " + options.script);
            steps_ = linesim::parseScript(in);
        }
    }
    // Sends what is due; returns how long until the next step (-1: never).
    int run(const Device& device) {
        if (options_.demo) {
            if (Clock::now() >= due_) {
                device.send(linesim::demoCallLine(sequence_++));
                due_ = Clock::now() + std::chrono::milliseconds(options_.intervalMs);
            }
            return untilDue();
        }
        while (next_ < steps_.size() && Clock::now() >= due_) {
            const linesim::Step& step = steps_[next_++];
            if (step.kind == linesim::Step::Kind::Send)
                device.send(step.bytes);
            else
                due_ = Clock::now() + std::chrono::milliseconds(step.milliseconds);
        }
        return next_ < steps_.size() ? untilDue() : -1;
    }

private:
    int untilDue() const {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due_ - Clock::now()).count();
        return left < 0 ? 0 : static_cast<int>(left) + 1;
    }

    const Options& options_;
    std::vector<linesim::Step> steps_;
    size_t next_ = 0;
    unsigned sequence_ = 0;
    Clock::time_point due_ = Clock::now();
};

// Watches the device for the next opener. Set up before the device path is
// announced, so that an opener quick off the mark is not missed.
int watchForOpener(const std::string& slavePath) {
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, slavePath.c_str(), IN_OPEN) < 0)
        throw std::runtime_error("cannot watch " + slavePath);
    return watch;
}

// Blocks until another process opens the device (or a signal arrives).
bool waitForOpener(int watch, int signals) {
    pollfd fds[2] = {{watch, POLLIN, 0}, {signals, POLLIN, 0}};
    while (poll(fds, 2, -1) < 0 && errno == EINTR) {
    }
    ::close(watch);
    return !(fds[1].revents & POLLIN);
}

void record(const Device& device, std::ofstream& out) {
    char buffer[4096];
    const ssize_t n = ::read(device.master(), buffer, sizeof buffer);
    if (n > 0 && out) {
        out.write(buffer, n);
        out.flush();
    }
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);
    try {
        const int signals = signalsFd();
        Player player(options);
        Device device;
        Link link(device.slavePath(), options.link);
        std::ofstream recordFile;
        if (!options.record.empty())
            recordFile.open(options.record, std::ios::binary | std::ios::app);
        const int openerWatch = options.waitOpen ? watchForOpener(device.slavePath()) : -1;
        std::cout << device.slavePath() << std::endl;

        if (options.waitOpen && !waitForOpener(openerWatch, signals))
            return 0;
        for (;;) {
            const int timeout = player.run(device);
            pollfd fds[2] = {{device.master(), POLLIN, 0}, {signals, POLLIN, 0}};
            if (poll(fds, 2, timeout) < 0 && errno != EINTR)
                throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
            if (fds[1].revents & POLLIN)
                return 0;
            if (fds[0].revents & POLLIN)
                record(device, recordFile);
        }
    } catch (const std::exception& e) {
        std::cerr << "linesim: " << e.what() << '\n';
        return 1;
    }
}
