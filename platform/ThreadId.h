// The kernel's id of the calling thread: what /proc/self/task lists, for
// figures about one thread (CPU time, wake-ups).
#pragma once

namespace platform {

int currentThreadId();

}  // namespace platform
