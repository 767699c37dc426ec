#include "platform/SerialModemStatus.h"

#include "platform/Line.h"

#include <linux/serial.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <chrono>
#include <csignal>

namespace platform {
namespace {

// TIOCMIWAIT blocks in the driver and only a signal ends it early; this one
// is sent to the watch thread alone and does nothing but interrupt the wait.
int interruptSignal() {
    static const int signalNumber = [] {
        const int number = SIGRTMIN + 5;
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: the ioctl must return EINTR
        sigaction(number, &action, nullptr);
        return number;
    }();
    return signalNumber;
}

}  // namespace

std::unique_ptr<ModemStatusWatch> ModemStatusWatch::start(int fd, int notifyFd) {
    serial_icounter_struct counters{};
    if (ioctl(fd, TIOCGICOUNT, &counters) != 0)
        return nullptr;
    interruptSignal();
    return std::unique_ptr<ModemStatusWatch>(new ModemStatusWatch(fd, notifyFd));
}

ModemStatusWatch::ModemStatusWatch(int fd, int notifyFd) : fd_(fd), notifyFd_(notifyFd), thread_([this] { run(); }) {}

ModemStatusWatch::~ModemStatusWatch() {
    stop_ = true;
    // A signal sent just before the thread enters the ioctl is lost, so
    // keep knocking until it has gone.
    while (!finished_) {
        pthread_kill(thread_.native_handle(), interruptSignal());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    thread_.join();
}

void ModemStatusWatch::run() {
    serial_icounter_struct last{};
    ioctl(fd_, TIOCGICOUNT, &last);
    while (!stop_) {
        if (ioctl(fd_, TIOCMIWAIT, TIOCM_RNG | TIOCM_CD) != 0) {
            if (errno == EINTR)
                continue;
            break;  // device gone or no modem lines: nothing more to report
        }
        serial_icounter_struct now{};
        if (ioctl(fd_, TIOCGICOUNT, &now) != 0)
            break;
        uint32_t events = 0;
        if (now.rng != last.rng)
            events |= kRing;
        if (now.dcd != last.dcd)
            events |= kCarrier;
        last = now;
        if (events != 0) {
            pending_ |= events;
            eventfd_write(notifyFd_, 1);
        }
    }
    finished_ = true;
}

}  // namespace platform
