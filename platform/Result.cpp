/*
 * Builds a Status from errno, with EIO standing in for zero, and names it through strerror.
 */
#include "platform/Result.h"

#include <cerrno>
#include <cstring>

namespace platform {

Status Status::fromErrno() {
    return Status(errno != 0 ? errno : EIO);
}

std::string Status::text() const {
    return std::strerror(error_);
}

}  // namespace platform
