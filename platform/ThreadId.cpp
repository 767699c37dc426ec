/*
 * The calling thread's kernel id from gettid, narrowed to int.
 */
#include "platform/ThreadId.h"

#include <unistd.h>

namespace platform {

int currentThreadId() {
    return static_cast<int>(gettid());
}

}  // namespace platform
