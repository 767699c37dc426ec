/*
 * Wraps one non-blocking inotify descriptor. When inotify or a watch cannot be had, it switches
 * for good to a timerfd that fires every second, and dup2 keeps the descriptor number callers
 * already use. Once ticking_ is set, add and removeAll do nothing and changed reads the timer's
 * expiration count.
 */
#include "platform/FileWatch.h"

#include <sys/inotify.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace platform {

FileWatch::FileWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0)
        fallBackToTicks();
}

FileWatch::~FileWatch() {
    if (fd_ >= 0)
        ::close(fd_);
}

void FileWatch::fallBackToTicks() {
    if (ticking_)
        return;
    const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timer < 0)
        return;  // keep what there is
    itimerspec everySecond{};
    everySecond.it_interval.tv_sec = 1;
    everySecond.it_value.tv_sec = 1;
    timerfd_settime(timer, 0, &everySecond, nullptr);
    if (fd_ >= 0) {
        // The timer replaces the inotify instance behind that number, which drops every watch.
        dup2(timer, fd_);  // the descriptor's number stays what callers know
        ::close(timer);
    } else {
        fd_ = timer;
    }
    ticking_ = true;
}

bool FileWatch::add(const std::string& path, uint32_t mask) {
    if (ticking_)
        return true;
    if (inotify_add_watch(fd_, path.c_str(), mask) >= 0)
        return true;
    // Other errors, such as ENOENT for a missing path, return false without switching.
    if (errno == ENOSPC)  // out of watches
        fallBackToTicks();
    return ticking_;
}

void FileWatch::removeAll() {
    if (ticking_)
        return;
    // A new instance in the old number drops every watch at once, and
    // what they reported with them.
    const int fresh = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fresh < 0) {
        fallBackToTicks();
        return;
    }
    dup2(fresh, fd_);
    ::close(fresh);
}

bool FileWatch::changed() {
    if (ticking_) {
        uint64_t expirations = 0;
        // A timerfd read gives an 8-byte count. With nothing expired, the non-blocking read fails
        // and the result is false.
        return ::read(fd_, &expirations, sizeof expirations) == sizeof expirations;
    }
    bool any = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return any;
        // Events vary in length: each header is followed by len name bytes. IN_IGNORED comes when
        // a watch ends. Reading goes on until the queue is empty.
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if ((event->mask & IN_IGNORED) == 0)
                any = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

}  // namespace platform
