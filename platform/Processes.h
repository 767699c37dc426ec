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

// The processes with one of these command names whose open files this user
// cannot see (another user's, while this one is not root): they may hold a
// device without processesHolding finding them.
std::vector<ProcessInfo> hiddenProcessesNamed(const std::vector<std::string>& names);

// Whether the device behind `path` hangs off a USB bus (an adapter or a
// device of its own with a USB port).
bool isUsbDevice(const std::string& path);

// The device node's own name ("ttyUSB0"), links resolved; empty when unknown.
std::string deviceNodeName(const std::string& path);

// A property that udev keeps for the device behind `path`; empty when it
// has none.
std::string udevProperty(const std::string& path, const std::string& key);

// The name of the group that owns `path`; empty when unknown.
std::string owningGroup(const std::string& path);

}  // namespace platform
