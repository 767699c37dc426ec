#include "platform/Environment.h"

#include "platform/Files.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace platform {

std::string executableLink() {
    return "/proc/self/exe";
}

std::string executablePath() {
    std::string path(PATH_MAX, '\0');
    const ssize_t length = readlink(executableLink().c_str(), path.data(), path.size());
    path.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return path;
}

std::vector<std::string> commandLineArguments() {
    const std::string all = readWholeFile("/proc/self/cmdline").value();
    std::vector<std::string> arguments;
    size_t begin = 0;
    while (begin < all.size()) {
        const size_t end = all.find('\0', begin);
        arguments.push_back(all.substr(begin, end - begin));
        if (end == std::string::npos)
            break;
        begin = end + 1;
    }
    return arguments;
}

std::string environmentVariable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value == nullptr ? std::string() : std::string(value);
}

}  // namespace platform
