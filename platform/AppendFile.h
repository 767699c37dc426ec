// Appending to a file that no one else may touch meanwhile.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

struct AppendOutcome {
    enum class Status { Written, CannotOpen, CannotCreate, WriteFailed };
    Status status = Status::Written;
    size_t written = 0;  // bytes that reached the file, also after a failure
};

// Appends `bytes` to `path`, creating the file when it does not exist. The
// file is locked exclusively while it is written; a file that another
// program holds locked counts as one that cannot be opened. A short write
// (a full disk) reports how far it got.
AppendOutcome appendToFile(const std::string& path, std::string_view bytes);

}  // namespace platform
