// Which other processes have a file open, and who owns it: the reasons a
// serial device cannot be had, as Linux can tell them.
#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

namespace platform {

struct ProcessInfo {
    pid_t pid = 0;
    std::string name;  // the command name (/proc/<pid>/comm)
    bool operator==(const ProcessInfo&) const = default;
};

// The processes other than this one that hold `path` open, as far as
// /proc lets this user see them (another user's descriptors are hidden
// unless the process runs as root). For a pseudo-terminal's slave, the
// process that holds its master (a simulated device) does not count.
std::vector<ProcessInfo> processesHolding(const std::string& path);

// The name of the group that owns `path`; empty when unknown.
std::string owningGroup(const std::string& path);

}  // namespace platform
