/*
 * Finds out, through /proc, sysfs, udev's run-time data and the group database, which other
 * processes hold a file and what a device is. processesHolding and hiddenProcessesNamed both walk
 * /proc through forEachOtherProcess. The first matches each open descriptor's device and inode
 * against the target, and leaves out a process holding the master of a pseudo-terminal slave. The
 * second reports named processes whose fd folder cannot be listed. The other functions stat the
 * path and look it up by device number or gid, answering empty or false on any failure.
 */
#include "platform/Processes.h"

#include "platform/Files.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <functional>
#include <vector>

namespace platform {
namespace {

// The device or file behind a name: links resolved, so that a by-id link
// and the node it points at count as one.
bool sameFile(const struct stat& a, const std::string& other) {
    // stat, not lstat, so a descriptor link under /proc/<pid>/fd is followed to the file it has
    // open.
    struct stat b {};
    return ::stat(other.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string commandName(const std::string& processFolder) {
    // A failed read leaves the Result's value default-constructed, so a process that vanished
    // meanwhile gets an empty name rather than an error.
    std::string name = readWholeFile(processFolder + "/comm").value();
    while (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name;
}

bool holds(const std::filesystem::path& processFolder, const struct stat& target) {
    std::error_code error;
    // The error_code form turns an unlistable fd folder (another user's, or a process gone) into
    // no entries instead of an exception.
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
    // Each of the eight majors holds 256 minors, so major 137, minor 3 gives (137-136)*256+3 =
    // 259.
    return static_cast<int>((majorNumber - kFirstPtySlaveMajor) * 256 + minor(target.st_rdev));
}

bool holdsMasterOf(const std::filesystem::path& processFolder, int number) {
    // The master's fdinfo carries the slave's index as this line, so pty 259 looks for
    // "tty-index:\t259\n"; the trailing newline keeps 25 from matching 259.
    const std::string wanted = "tty-index:\t" + std::to_string(number) + "\n";
    std::error_code error;
    for (const auto& info : std::filesystem::directory_iterator(processFolder / "fdinfo", error))
        if (readWholeFile(info.path().string()).value().find(wanted) != std::string::npos)
            return true;
    return false;
}

// Every other process's folder in /proc, with its PID.
void forEachOtherProcess(const std::function<void(pid_t, const std::filesystem::path&)>& visit) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        pid_t pid = 0;
        const auto [end, parsed] = std::from_chars(name.data(), name.data() + name.size(), pid);
        // The whole name must parse as a number, so "self" and other non-PID entries are skipped,
        // as is this process's own folder.
        if (parsed == std::errc() && end == name.data() + name.size() && pid != getpid())
            visit(pid, entry.path());
    }
}

// The character device's own folder in sysfs; empty for anything else.
std::string sysfsFolder(const struct stat& device) {
    if (!S_ISCHR(device.st_mode))
        return {};
    // Yields "/sys/dev/char/major:minor", a link into the device tree.
    return "/sys/dev/char/" + std::to_string(major(device.st_rdev)) + ":" + std::to_string(minor(device.st_rdev));
}

}  // namespace

std::vector<ProcessInfo> processesHolding(const std::string& path) {
    std::vector<ProcessInfo> holders;
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0)
        return holders;
    const int pty = ptyNumber(target);
    forEachOtherProcess([&](pid_t pid, const std::filesystem::path& folder) {
        // pty is -1 for anything but a slave, and then no fdinfo is read.
        if (holds(folder, target) && !(pty >= 0 && holdsMasterOf(folder, pty)))
            holders.push_back({pid, commandName(folder.string())});
    });
    return holders;
}

std::vector<ProcessInfo> hiddenProcessesNamed(const std::vector<std::string>& names) {
    std::vector<ProcessInfo> hidden;
    forEachOtherProcess([&](pid_t pid, const std::filesystem::path& folder) {
        const std::string name = commandName(folder.string());
        if (std::find(names.begin(), names.end(), name) == names.end())
            return;
        std::error_code error;
        std::filesystem::directory_iterator files(folder / "fd", error);
        // Only a permission refusal counts; a process that exited meanwhile fails with another
        // error and is not reported.
        if (error == std::errc::permission_denied)
            hidden.push_back({pid, name});
    });
    return hidden;
}

bool isUsbDevice(const std::string& path) {
    struct stat device {};
    if (::stat(path.c_str(), &device) != 0 || sysfsFolder(device).empty())
        return false;
    std::error_code error;
    // canonical follows the sysfs link to the device's place in the tree, which passes through a
    // USB bus folder when the device hangs off one.
    const std::string where = std::filesystem::canonical(sysfsFolder(device), error).string();
    return !error && where.find("/usb") != std::string::npos;
}

std::string deviceNodeName(const std::string& path) {
    std::error_code error;
    const std::filesystem::path node = std::filesystem::canonical(path, error);
    return error ? std::string() : node.filename().string();
}

std::string udevProperty(const std::string& path, const std::string& key) {
    struct stat device {};
    if (::stat(path.c_str(), &device) != 0 || !S_ISCHR(device.st_mode))
        return {};
    const std::string entry =
        "/run/udev/data/c" + std::to_string(major(device.st_rdev)) + ":" + std::to_string(minor(device.st_rdev));
    // The leading newline lets a property on the first line match "\nE:" like the rest; an
    // unreadable entry gives just "\n" and no match.
    const std::string data = "\n" + readWholeFile(entry).value();
    const std::string wanted = "\nE:" + key + "=";
    const size_t at = data.find(wanted);
    if (at == std::string::npos)
        return {};
    const size_t begin = at + wanted.size();
    // When the value is the last line without a newline, find gives npos and substr takes the rest
    // of the data.
    return data.substr(begin, data.find('\n', begin) - begin);
}

std::string owningGroup(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return {};
    std::vector<char> buffer(16384);
    struct group entry {};
    struct group* found = nullptr;
    // The 16384-byte buffer holds the entry's strings; a non-zero result (such as ERANGE for a
    // larger entry) or no such gid gives an empty name.
    if (getgrgid_r(status.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return {};
    return found->gr_name;
}

}  // namespace platform
