// A pseudo-terminal pair for tests: the slave stands in for the serial
// device, the test plays the device on the master.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace testing_support {

class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& slavePath() const { return slavePath_; }
    int master() const { return master_; }

    void write(const std::string& bytes) const;
    // Opens the slave as well, before the program under test takes it for
    // itself; from then on unreadBySlave tells how many written bytes no one
    // has read from it yet.
    void holdSlave();
    size_t unreadBySlave() const;
    // Waits until whoever holds the slave has read every byte written. The
    // kernel hands written bytes to the slave's queue a moment after the
    // write, from a worker of its own, so a queue that is empty once may
    // still fill: it must stay empty for a while.
    bool waitUntilReadBySlave(std::chrono::milliseconds timeout) const;
    // Reads from the master what the port sent, until `count` bytes came or
    // the time is up; the event loop runs meanwhile.
    std::string readSent(size_t count, std::chrono::milliseconds timeout) const;
    // Closes the master: the slave hangs up, as when a USB adapter is pulled.
    void closeMaster();

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

// Runs the Qt event loop until `done` holds or the time is up; true if it
// holds.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// A symbolic link that names a device, as the settings do for a port.
void linkDevice(const std::string& target, const std::string& link);

// CPU time (user + system) that one thread of this process has used, in ms.
double threadCpuMs(int threadId);

}  // namespace testing_support
