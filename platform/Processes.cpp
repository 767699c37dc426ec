#include "platform/Processes.h"

#include "platform/Files.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <vector>

namespace platform {
namespace {

// The device or file behind a name: links resolved, so that a by-id link
// and the node it points at count as one.
bool sameFile(const struct stat& a, const std::string& other) {
    struct stat b {};
    return ::stat(other.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string commandName(const std::string& processFolder) {
    std::string name = readWholeFile(processFolder + "/comm").value();
    while (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name;
}

bool holds(const std::filesystem::path& processFolder, const struct stat& target) {
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator(processFolder / "fd", error))
        if (sameFile(target, fd.path().string()))
            return true;
    return false;
}

// A pseudo-terminal's slave (majors 136 to 143) has a number; the process
// holding its master plays the device and is no rival for its bytes.
constexpr unsigned kFirstPtySlaveMajor = 136;
constexpr unsigned kPtySlaveMajors = 8;

int ptyNumber(const struct stat& target) {
    if (!S_ISCHR(target.st_mode))
        return -1;
    const unsigned majorNumber = major(target.st_rdev);
    if (majorNumber < kFirstPtySlaveMajor || majorNumber >= kFirstPtySlaveMajor + kPtySlaveMajors)
        return -1;
    return static_cast<int>((majorNumber - kFirstPtySlaveMajor) * 256 + minor(target.st_rdev));
}

bool holdsMasterOf(const std::filesystem::path& processFolder, int number) {
    const std::string wanted = "tty-index:\t" + std::to_string(number) + "\n";
    std::error_code error;
    for (const auto& info : std::filesystem::directory_iterator(processFolder / "fdinfo", error))
        if (readWholeFile(info.path().string()).value().find(wanted) != std::string::npos)
            return true;
    return false;
}

}  // namespace

std::vector<ProcessInfo> processesHolding(const std::string& path) {
    std::vector<ProcessInfo> holders;
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0)
        return holders;
    const int pty = ptyNumber(target);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        pid_t pid = 0;
        const auto [end, parsed] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (parsed != std::errc() || end != name.data() + name.size() || pid == getpid())
            continue;
        if (holds(entry.path(), target) && !(pty >= 0 && holdsMasterOf(entry.path(), pty)))
            holders.push_back({pid, commandName(entry.path().string())});
    }
    return holders;
}

std::string owningGroup(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return {};
    std::vector<char> buffer(16384);
    struct group entry {};
    struct group* found = nullptr;
    if (getgrgid_r(status.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return {};
    return found->gr_name;
}

}  // namespace platform
