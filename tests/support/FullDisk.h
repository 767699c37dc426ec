// A full disk, played by a file size limit: while one lives, a write that
// would make a file longer than `bytes` fails (EFBIG) as a full disk's
// would, instead of killing the process with SIGXFSZ.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace testing_support {

class FullDisk {
public:
    explicit FullDisk(rlim_t bytes) : oldHandler_(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &oldLimit_);
        rlimit tight = oldLimit_;
        tight.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &tight);
    }
    ~FullDisk() {
        setrlimit(RLIMIT_FSIZE, &oldLimit_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    void (*oldHandler_)(int);
    rlimit oldLimit_{};
};

}  // namespace testing_support
