// What the process learns about itself and its surroundings from Linux.
#pragma once

#include "platform/Result.h"

#include <string>
#include <vector>

namespace platform {

// The running program's file: /proc/self/exe, which stays readable even
// after the file was replaced or removed while the program runs (a package
// upgrade). The one source of the executable's path and file.
std::string executableLink();
// The executable's full path as the kernel names it (the link's target;
// after a replacement it may carry " (deleted)").
std::string executablePath();

// The command line as the program was started, its own path first, as bytes.
std::vector<std::string> commandLineArguments();

// The variable's value; empty when it is not set.
std::string environmentVariable(const std::string& name);
// Sets it for this process and the programs it starts.
void setEnvironmentVariable(const std::string& name, const std::string& value);

// A folder for the user's sockets and lock files: $XDG_RUNTIME_DIR when it
// is set, else `<temporary folder>/<name>-<uid>`, created private to the
// user. A folder of that name that is no folder, belongs to someone else or
// lets others in is refused (EPERM): another user could take over the
// sockets in it.
Result<std::string> userRuntimeFolder(const std::string& name);

}  // namespace platform
