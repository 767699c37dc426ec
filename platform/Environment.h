// What the process learns about itself and its surroundings from Linux.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The executable's full path (the target of /proc/self/exe).
std::string executablePath();

// The command line as the program was started, its own path first, as bytes.
std::vector<std::string> commandLineArguments();

// The variable's value; empty when it is not set.
std::string environmentVariable(const std::string& name);

// Anything at all under that name (a file, a folder, a device).
bool pathExists(const std::string& path);
bool fileExists(const std::string& path);
bool directoryExists(const std::string& path);

// Creates one folder level, private to the user. Throws EInOutError with the
// errno when that fails.
void createDirectory(const std::string& path);

}  // namespace platform
