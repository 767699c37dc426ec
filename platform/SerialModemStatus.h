// Ring and carrier-detect changes, for drivers that support modem-status
// waits (real UARTs and most USB adapters; pseudo-terminals do not).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace platform {

class ModemStatusWatch {
public:
    // Starts watching `fd`; each change is recorded and announced by a write
    // to the eventfd `notifyFd`. Null when the driver keeps no modem-line
    // counters: then there is nothing to report.
    static std::unique_ptr<ModemStatusWatch> start(int fd, int notifyFd);
    ~ModemStatusWatch();

    // The kRing / kCarrier bits recorded since the last call.
    uint32_t takeEvents() { return pending_.exchange(0); }

private:
    ModemStatusWatch(int fd, int notifyFd);
    void run();

    int fd_;
    int notifyFd_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    std::atomic<uint32_t> pending_{0};
    std::thread thread_;
};

}  // namespace platform
