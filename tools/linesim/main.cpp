// linesim: a simulated telephone system, on a pseudo-terminal or on the
// network.
//
//   linesim [--link PATH | --tcp-listen [ADDRESS:]PORT | --tcp-connect HOST:PORT]
//           [--record FILE] [--wait-open] (--script FILE | --demo [FORMAT] [--interval MS])
//
// Prints where it is on its first line of output (the device path, or the
// address it listens on or connects to), then plays the script (or, in demo
// mode, calls in a loop as a device of FORMAT reports them: text, a call
// line every few seconds, is the default; callmonitor, modem, smdr) and
// appends whatever the program sends to the record file. Runs until SIGINT,
// SIGTERM or SIGHUP; the link is removed on the way out.
//
// On the network it plays a system in listen mode (--tcp-listen: the
// program connects to it; port 0 takes one the system picks) or in send
// mode (--tcp-connect: it connects to the program, and again after every
// drop). Either way the script plays only while a connection is up, and
// demo lines made while none is are kept (the last 500) and sent on the
// next one, as such systems do. A newer connection replaces an older one.
#include "tools/linesim/Script.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::string link;
    std::string tcpListen;
    std::string tcpConnect;
    std::string record;
    std::string script;
    std::optional<linesim::DemoFormat> demo;
    bool waitOpen = false;
    // The demo's pace: the pause after each text line; the other formats'
    // pauses scale with it.
    int intervalMs = linesim::kDemoPaceMs;
};

[[noreturn]] void usage() {
    std::cerr << "usage: linesim [--link PATH | --tcp-listen [ADDRESS:]PORT | --tcp-connect HOST:PORT]\n"
                 "               [--record FILE] [--wait-open]\n"
                 "               (--script FILE | --demo [text|callmonitor|modem|smdr] [--interval MS])\n";
    std::exit(2);
}

linesim::DemoFormat demoFormat(const std::string& name) {
    const auto format = linesim::demoFormatNamed(name);
    if (!format)
        usage();
    return *format;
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
        else if (arg == "--tcp-listen")
            options.tcpListen = value();
        else if (arg == "--tcp-connect")
            options.tcpConnect = value();
        else if (arg == "--record")
            options.record = value();
        else if (arg == "--script")
            options.script = value();
        else if (arg == "--demo")
            options.demo = demoFormat(i + 1 < argc && argv[i + 1][0] != '-' ? argv[++i] : "text");
        else if (arg == "--wait-open")
            options.waitOpen = true;
        else if (arg == "--interval")
            options.intervalMs = std::stoi(value());
        else
            usage();
    }
    const int places = !options.link.empty() + !options.tcpListen.empty() + !options.tcpConnect.empty();
    if (options.demo.has_value() == !options.script.empty() || options.intervalMs <= 0 || places > 1)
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

// Where the simulated system's bytes go, and where the program's come from.
class Endpoint {
public:
    virtual ~Endpoint() = default;
    // The first line of output: where the program finds the system.
    virtual std::string announce() const = 0;
    // Whether bytes can go out now.
    virtual bool ready() const = 0;
    virtual void send(const std::string& bytes) = 0;
    // The script's `close`.
    virtual void hangUp() {}
    // The descriptors to wait on, and how long to wait at most.
    virtual void prepare(std::vector<pollfd>& fds, int& timeoutMs) = 0;
    // After the wait: takes what is ready; the program's bytes go to `out`.
    virtual void handle(const std::vector<pollfd>& fds, std::ofstream& out) = 0;
};

void sendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0)
            throw std::runtime_error(std::string("send: ") + std::strerror(errno));
        done += static_cast<size_t>(n);
    }
}

bool readyToRead(const std::vector<pollfd>& fds, int fd) {
    for (const pollfd& entry : fds)
        if (entry.fd == fd && fd >= 0)
            return entry.revents & (POLLIN | POLLHUP | POLLERR);
    return false;
}

// Appends what `fd` has to `out`; false at its end.
bool record(int fd, std::ofstream& out) {
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0 && out) {
        out.write(buffer, n);
        out.flush();
    }
    return n > 0 || (n < 0 && errno == EAGAIN);
}

class PseudoTerminal : public Endpoint {
public:
    PseudoTerminal() {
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
    ~PseudoTerminal() override {
        ::close(slave_);
        ::close(master_);
    }
    const std::string& slavePath() const { return slavePath_; }

    std::string announce() const override { return slavePath_; }
    bool ready() const override { return true; }
    void send(const std::string& bytes) override {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (n < 0)
                throw std::runtime_error(std::string("write: ") + std::strerror(errno));
            done += static_cast<size_t>(n);
        }
    }
    void prepare(std::vector<pollfd>& fds, int&) override { fds.push_back({master_, POLLIN, 0}); }
    void handle(const std::vector<pollfd>& fds, std::ofstream& out) override {
        if (readyToRead(fds, master_))
            record(master_, out);
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

// "[::1]:1012", "host:1012", or "1012" with `defaultHost`.
std::pair<std::string, std::string> hostAndPort(const std::string& text, const std::string& defaultHost) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        return {defaultHost, text};
    std::string host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return {host, text.substr(colon + 1)};
}

addrinfo* resolve(const std::string& text, const std::string& defaultHost, int flags) {
    const auto [host, port] = hostAndPort(text, defaultHost);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    addrinfo* found = nullptr;
    if (const int error = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); error != 0)
        throw std::runtime_error(text + ": " + gai_strerror(error));
    return found;
}

std::string addressText(const sockaddr_storage& address) {
    char host[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &v6.sin6_addr, host, sizeof host);
        return "[" + std::string(host) + "]:" + std::to_string(ntohs(v6.sin6_port));
    }
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &v4.sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(v4.sin_port));
}

// One connection at a time, as a listening system or as one that connects.
class Network : public Endpoint {
public:
    static constexpr int kReconnectMs = 200;

    Network(const std::string& listen, const std::string& connect, std::ofstream& out) : target_(connect), out_(out) {
        if (!listen.empty())
            startListening(listen);
    }
    ~Network() override {
        dropConnection();
        if (listener_ >= 0)
            ::close(listener_);
    }

    std::string announce() const override { return listener_ >= 0 ? local_ : target_; }
    bool ready() const override { return connection_ >= 0; }
    void send(const std::string& bytes) override {
        try {
            sendAll(connection_, bytes);
        } catch (const std::runtime_error& e) {
            std::cerr << "linesim: " << e.what() << '\n';
            dropConnection();
        }
    }
    void hangUp() override {
        // What the program sent first goes to the record; unread bytes would
        // also turn the close into a reset that can cost the program the
        // last bytes sent to it.
        if (connection_ >= 0) {
            pollfd entry{connection_, POLLIN, 0};
            while (poll(&entry, 1, 0) > 0 && record(connection_, out_)) {
            }
        }
        dropConnection();
    }

    void prepare(std::vector<pollfd>& fds, int& timeoutMs) override {
        if (listener_ >= 0)
            fds.push_back({listener_, POLLIN, 0});
        if (connection_ < 0 && !target_.empty()) {
            if (Clock::now() >= reconnectAt_ && connectOnce())
                timeoutMs = 0;  // the player has something to send now
            if (connection_ < 0) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(reconnectAt_ - Clock::now()).count() + 1;
                timeoutMs = timeoutMs < 0 ? static_cast<int>(left) : std::min(timeoutMs, static_cast<int>(left));
            }
        }
        if (connection_ >= 0)
            fds.push_back({connection_, POLLIN, 0});
    }

    void handle(const std::vector<pollfd>& fds, std::ofstream& out) override {
        if (readyToRead(fds, connection_) && !record(connection_, out))
            dropConnection();
        if (readyToRead(fds, listener_))
            acceptOne();
    }

private:
    void startListening(const std::string& text) {
        addrinfo* found = resolve(text, "127.0.0.1", AI_PASSIVE);
        listener_ = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        const bool bound =
            listener_ >= 0 && ::bind(listener_, found->ai_addr, found->ai_addrlen) == 0 && ::listen(listener_, 4) == 0;
        freeaddrinfo(found);
        if (!bound)
            throw std::runtime_error("cannot listen on " + text + ": " + std::strerror(errno));
        sockaddr_storage here{};
        socklen_t length = sizeof here;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&here), &length);
        local_ = addressText(here);
    }

    void acceptOne() {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        dropConnection();  // a newer connection replaces the older
        connection_ = fd;
        std::cerr << "linesim: connection from " << addressText(peer) << '\n';
    }

    bool connectOnce() {
        addrinfo* found = resolve(target_, "127.0.0.1", 0);
        for (const addrinfo* entry = found; entry && connection_ < 0; entry = entry->ai_next) {
            const int fd = ::socket(entry->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd >= 0 && ::connect(fd, entry->ai_addr, entry->ai_addrlen) == 0)
                connection_ = fd;
            else if (fd >= 0)
                ::close(fd);
        }
        freeaddrinfo(found);
        if (connection_ >= 0) {
            std::cerr << "linesim: connected to " << target_ << '\n';
            return true;
        }
        reconnectAt_ = Clock::now() + std::chrono::milliseconds(kReconnectMs);
        return false;
    }

    void dropConnection() {
        if (connection_ < 0)
            return;
        ::close(connection_);
        connection_ = -1;
        reconnectAt_ = Clock::now() + std::chrono::milliseconds(kReconnectMs);
    }

    std::string target_;  // connect mode
    std::ofstream& out_;
    std::string local_;  // listen mode
    int listener_ = -1;
    int connection_ = -1;
    Clock::time_point reconnectAt_ = Clock::now();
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

// What the system does next, and when.
class Player {
public:
    // Demo lines kept while no connection takes them.
    static constexpr size_t kHeldLines = 500;

    explicit Player(const Options& options) : options_(options) {
        if (options.demo) {
            demo_.emplace(*options.demo);
        } else {
            std::ifstream in(options.script);
            if (!in)
                throw std::runtime_error("cannot read " + options.script);
            steps_ = linesim::parseScript(in);
        }
    }
    // Sends what is due; returns how long until the next step (-1: never,
    // or not before a connection comes).
    int run(Endpoint& device) {
        if (demo_) {
            while (Clock::now() >= due_) {
                const linesim::DemoLine line = demo_->next(std::time(nullptr));
                hold(line.text);
                due_ = Clock::now() + paced(line.pauseMs);
            }
            while (!held_.empty() && device.ready()) {
                device.send(held_.front());
                held_.pop_front();
            }
            return untilDue();
        }
        while (next_ < steps_.size() && Clock::now() >= due_ && device.ready()) {
            const linesim::Step& step = steps_[next_++];
            if (step.kind == linesim::Step::Kind::Send)
                device.send(step.bytes);
            else if (step.kind == linesim::Step::Kind::Pause)
                due_ = Clock::now() + std::chrono::milliseconds(step.milliseconds);
            else
                device.hangUp();
        }
        return next_ < steps_.size() && device.ready() ? untilDue() : -1;
    }

private:
    void hold(const std::string& line) {
        held_.push_back(line);
        if (held_.size() > kHeldLines)
            held_.pop_front();
    }

    // A pause of the demo at the pace chosen; however fast, it stays a pause.
    std::chrono::milliseconds paced(int pauseMs) const {
        const long long scaled = static_cast<long long>(pauseMs) * options_.intervalMs / linesim::kDemoPaceMs;
        return std::chrono::milliseconds(pauseMs > 0 ? std::max(scaled, 1LL) : 0);
    }

    int untilDue() const {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due_ - Clock::now()).count();
        return left < 0 ? 0 : static_cast<int>(left) + 1;
    }

    const Options& options_;
    std::vector<linesim::Step> steps_;
    size_t next_ = 0;
    std::optional<linesim::Demo> demo_;
    std::deque<std::string> held_;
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

}  // namespace

int main(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);
    try {
        const int signals = signalsFd();
        Player player(options);
        std::ofstream recordFile;
        if (!options.record.empty())
            recordFile.open(options.record, std::ios::binary | std::ios::app);
        std::unique_ptr<Endpoint> device;
        std::unique_ptr<Link> link;
        int openerWatch = -1;
        if (options.tcpListen.empty() && options.tcpConnect.empty()) {
            auto terminal = std::make_unique<PseudoTerminal>();
            link = std::make_unique<Link>(terminal->slavePath(), options.link);
            // On the network the script waits for a connection anyway.
            if (options.waitOpen)
                openerWatch = watchForOpener(terminal->slavePath());
            device = std::move(terminal);
        } else {
            device = std::make_unique<Network>(options.tcpListen, options.tcpConnect, recordFile);
        }
        std::cout << device->announce() << std::endl;

        if (openerWatch >= 0 && !waitForOpener(openerWatch, signals))
            return 0;
        for (;;) {
            int timeout = player.run(*device);
            std::vector<pollfd> fds = {{signals, POLLIN, 0}};
            device->prepare(fds, timeout);
            if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
                throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
            if (fds[0].revents & POLLIN)
                return 0;
            device->handle(fds, recordFile);
        }
    } catch (const std::exception& e) {
        std::cerr << "linesim: " << e.what() << '\n';
        return 1;
    }
}
