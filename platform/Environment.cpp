/*
 * Lookups that only work on Linux: the executable through /proc/self/exe, the arguments through
 * /proc/self/cmdline, and the environment through getenv and setenv. It also provides a runtime
 * folder for each user, created when needed and checked with lstat, so that a link or someone
 * else's folder is refused.
 */
#include "platform/Environment.h"

#include "platform/Files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace platform {

std::string executableLink() {
    return "/proc/self/exe";
}

std::string executablePath() {
    std::string path(PATH_MAX, '\0');
    // readlink adds no NUL and returns the length. A failure gives an empty path, and a target of
    // PATH_MAX bytes or more is cut at PATH_MAX.
    const ssize_t length = readlink(executableLink().c_str(), path.data(), path.size());
    path.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return path;
}

std::vector<std::string> commandLineArguments() {
    const std::string all = readWholeFile("/proc/self/cmdline").value();
    std::vector<std::string> arguments;
    size_t begin = 0;
    while (begin < all.size()) {
        // Each argument ends in a NUL, so "a\0b\0" gives "a" and "b". A last piece with no NUL is
        // still taken.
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

void setEnvironmentVariable(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
}

namespace {

// The folder as it stands, not through a link, must be the user's own and
// closed to everyone else.
Status checkPrivateFolder(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return Status::fromErrno();
    // Any group or other permission bit refuses the folder: 0755 fails, 0700 passes.
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() || (status.st_mode & 077) != 0)
        return Status(EPERM);
    return Status();
}

}  // namespace

Result<std::string> userRuntimeFolder(const std::string& name) {
    // Only an absolute value is taken, and it is neither created nor checked.
    if (std::string runtime = environmentVariable("XDG_RUNTIME_DIR"); runtime.starts_with('/'))
        return runtime;
    std::string temporary = environmentVariable("TMPDIR");
    if (!temporary.starts_with('/'))
        temporary = "/tmp";
    const std::string folder = temporary + "/" + name + "-" + std::to_string(::geteuid());
    // EEXIST lets a folder left from an earlier run through to the check.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return Status::fromErrno();
    if (const Status checked = checkPrivateFolder(folder); !checked.ok())
        return checked;
    return folder;
}

}  // namespace platform
