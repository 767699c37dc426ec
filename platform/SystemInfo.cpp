/*
 * Gathers figures about the machine, the process and the calling thread from sysinfo,
 * /proc/meminfo, /proc/self/status, statvfs, the password database, uname and the scheduler. The
 * functions keep no shared state, and each asks the system afresh on every call. memoryFigures
 * combines the sysinfo counts with MemAvailable and VmSize, both read through kilobyteFields.
 * RaisedPriority saves the calling thread's scheduling when it is made and puts it back when it is
 * destroyed, so it belongs on one thread. SharedLibrary owns one dlopen handle for as long as it
 * lives.
 */
#include "platform/SystemInfo.h"

#include "platform/Environment.h"
#include "platform/Files.h"

#include <dlfcn.h>
#include <pthread.h>
#include <pwd.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include <algorithm>
#include <climits>
#include <map>
#include <sstream>
#include <vector>

namespace platform {

namespace {

// The "Name: value kB" lines of a /proc file, in bytes.
std::map<std::string, uint64_t> kilobyteFields(const char* fileName) {
    std::map<std::string, uint64_t> fields;
    std::istringstream file(readWholeFile(fileName).value());
    std::string name;
    uint64_t kilobytes = 0;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        // A line such as "MemTotal:  16318732 kB" gives the name "MemTotal" and 16318732, stored
        // as 16710381568 bytes. A line whose text after the colon does not start with a number is
        // skipped. The unit is never read, so every number is taken as kilobytes, and a repeated
        // name keeps its last value.
        if (std::getline(in, name, ':') && in >> kilobytes)
            fields[name] = kilobytes * 1024;
    }
    return fields;
}

// Without a limit, the user address space of the machine.
uint64_t addressSpaceLimit() {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return limit.rlim_cur;
    // 1 << 47 is 128 TiB for a 64-bit process; 3 << 30 is 3 GiB for a 32-bit one.
    return sizeof(void*) == 8 ? uint64_t{1} << 47 : uint64_t{3} << 30;
}

}  // namespace

MemoryFigures memoryFigures() {
    MemoryFigures figures;
    struct sysinfo info {};
    if (sysinfo(&info) == 0) {
        // sysinfo counts in units of mem_unit. Widening to 64 bits before the multiplication keeps
        // large totals on a 32-bit machine from overflowing.
        figures.totalPhysical = uint64_t{info.totalram} * info.mem_unit;
        figures.availablePhysical = (uint64_t{info.freeram} + info.bufferram) * info.mem_unit;
        figures.totalSwap = uint64_t{info.totalswap} * info.mem_unit;
        figures.freeSwap = uint64_t{info.freeswap} * info.mem_unit;
    }
    const auto memory = kilobyteFields("/proc/meminfo");
    // When MemAvailable exists, it replaces the free-plus-buffers estimate above.
    if (const auto available = memory.find("MemAvailable"); available != memory.end())
        figures.availablePhysical = available->second;
    if (figures.totalPhysical > 0) {
        // The min keeps used from underflowing when available exceeds total. Example: 8 GiB total
        // and 6 GiB available give 2 GiB used, which is 25 percent.
        const uint64_t used = figures.totalPhysical - std::min(figures.availablePhysical, figures.totalPhysical);
        figures.loadPercent = static_cast<int32_t>(used * 100 / figures.totalPhysical);
    }
    figures.totalAddressSpace = addressSpaceLimit();
    const auto process = kilobyteFields("/proc/self/status");
    const auto mapped = process.find("VmSize");
    const uint64_t inUse = mapped != process.end() ? mapped->second : 0;
    // The same clamp as above: a mapped size beyond the limit gives 0 free rather than a wrapped
    // number.
    figures.freeAddressSpace = figures.totalAddressSpace - std::min(inUse, figures.totalAddressSpace);
    return figures;
}

std::optional<DiskFigures> diskFigures(const std::string& directory) {
    struct statvfs status {};
    if (directory.empty() || statvfs(directory.c_str(), &status) != 0)
        return std::nullopt;
    // f_bavail counts the blocks an unprivileged user may still fill. Both counts are in units of
    // f_frsize.
    return DiskFigures{uint64_t{status.f_blocks} * status.f_frsize, uint64_t{status.f_bavail} * status.f_frsize};
}

std::string tempDirectory() {
    const std::string folder = environmentVariable("TMPDIR");
    if (folder.empty())
        return "/tmp/";
    // "/var/tmp" becomes "/var/tmp/"; "/var/tmp/" stays as it is.
    return folder.ends_with('/') ? folder : folder + "/";
}

std::string userName() {
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it suggests no size, and 16384 bytes is used then.
    std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // getpwuid_r returns 0 with found left null when the user has no entry, so both checks are
    // needed.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return {};
    return found->pw_name;
}

std::string hostName() {
    char name[HOST_NAME_MAX + 1] = {};
    // Passing one byte less keeps the last byte zero, so the name stays terminated even when it is
    // cut.
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

int32_t processorCount() {
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int32_t>(count) : 1;
}

std::string machineName() {
    struct utsname names {};
    return uname(&names) == 0 ? std::string(names.machine) : std::string();
}

KernelVersion kernelVersion() {
    KernelVersion version;
    struct utsname names {};
    if (uname(&names) != 0)
        return version;
    version.name = names.sysname;
    char dot = 0;
    std::istringstream release(names.release);
    // A release of "6.8.0-45" reads 6, 8 and 0, and the rest is left unread. `dot` takes any
    // single separator character. A field that fails to parse is set to 0.
    release >> version.major >> dot >> version.minor >> dot >> version.patch;
    return version;
}

std::optional<uint64_t> cycleCounter() {
#if defined(__x86_64__) || defined(__i386__)
    // The raw count since reset, read without serialising instructions; it is no time of day.
    return __rdtsc();
#else
    return std::nullopt;
#endif
}

SchedulingState currentScheduling() {
    SchedulingState state;
    struct sched_param parameters {};
    // When the query fails, the priority stays 0 and the policy stays at what the call left in it.
    if (pthread_getschedparam(pthread_self(), &state.policy, &parameters) == 0)
        state.priority = parameters.sched_priority;
    state.nice = getpriority(PRIO_PROCESS, 0);  // on Linux: the calling thread
    return state;
}

// saved_ is taken before anything changes, so the destructor returns to the state as it was found.
RaisedPriority::RaisedPriority() : saved_(currentScheduling()) {
    struct sched_param highest {};
    highest.sched_priority = sched_get_priority_max(SCHED_FIFO);
    // Both results are ignored. Each call can fail on its own, so the policy may change while the
    // nice value does not, or the reverse.
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &highest);  // fails quietly without the right
    setpriority(PRIO_PROCESS, 0, -20);
}

RaisedPriority::~RaisedPriority() {
    struct sched_param former {};
    former.sched_priority = saved_.priority;
    pthread_setschedparam(pthread_self(), saved_.policy, &former);
    setpriority(PRIO_PROCESS, 0, saved_.nice);
}

// RTLD_NOW resolves every symbol at load, so a missing one makes dlopen fail here and not at a
// later call. On failure handle_ is null.
SharedLibrary::SharedLibrary(const std::string& fileName) : handle_(dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL)) {}

SharedLibrary::~SharedLibrary() {
    if (handle_ != nullptr)
        dlclose(handle_);
}

void* SharedLibrary::symbol(const std::string& name) const {
    return handle_ != nullptr ? dlsym(handle_, name.c_str()) : nullptr;
}

}  // namespace platform
