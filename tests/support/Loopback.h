// TCP on the loopback interface for tests: a listener on a port the system
// picks, and the test's own end of a connection.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace testing_support {

// One end of a TCP connection, played by the test.
class TcpPeer {
public:
    // Connects to address:port, from `from` when given (any 127.x.y.z works
    // on Linux); null when the connection is refused.
    static std::unique_ptr<TcpPeer> connect(const std::string& address, uint16_t port, const std::string& from = "");
    explicit TcpPeer(int fd) : fd_(fd) {}
    ~TcpPeer();
    TcpPeer(const TcpPeer&) = delete;
    TcpPeer& operator=(const TcpPeer&) = delete;

    int descriptor() const { return fd_; }
    void send(const std::string& bytes) const;
    // What the other end sent, until `count` bytes came or the time is up;
    // on the main thread the event loop runs meanwhile.
    std::string receive(size_t count, std::chrono::milliseconds timeout) const;
    // True when the other end closes the connection within the time.
    bool closedByOtherEnd(std::chrono::milliseconds timeout) const;
    // True when the program at the other end has read every byte sent to
    // it within the time (every byte was acknowledged, and its socket's
    // receive queue, as the kernel shows it, is empty). IPv4 only.
    bool readByOtherEnd(std::chrono::milliseconds timeout) const;
    // True when the other end's system has acknowledged every byte sent
    // within the time: they wait in its socket, whether or not the program
    // there reads them. The event loop does not run meanwhile.
    bool acknowledgedByOtherEnd(std::chrono::milliseconds timeout) const;
    // Bytes sent that the other end's system has not acknowledged yet: a
    // full receive buffer there holds them back.
    size_t unacknowledged() const;
    // The socket of this process at the other end of the connection, or -1
    // when the other end is not in this process.
    int otherEndHere() const;
    void close();

private:
    int fd_ = -1;
};

class LoopbackListener {
public:
    // Listens on `address` ("127.0.0.1", "::1"), on `port` or, with 0, on
    // one the system picks.
    explicit LoopbackListener(const std::string& address = "127.0.0.1", uint16_t port = 0);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    uint16_t port() const { return port_; }
    // The next connection, or null when none comes within the time.
    std::unique_ptr<TcpPeer> accept(std::chrono::milliseconds timeout) const;

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// A loopback port that nobody listens on just now.
uint16_t unusedPort();

}  // namespace testing_support
