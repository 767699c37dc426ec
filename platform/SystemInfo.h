// Figures about the machine and the operating system, as Linux reports them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Bytes, and the physical memory in use in percent.
struct MemoryFigures {
    uint64_t totalPhysical = 0;
    uint64_t availablePhysical = 0;  // MemAvailable: what can be had without swapping
    uint64_t totalSwap = 0;
    uint64_t freeSwap = 0;
    uint64_t totalAddressSpace = 0;  // the address-space limit, else the user address space
    uint64_t freeAddressSpace = 0;   // that less the process's mapped size
    int32_t loadPercent = 0;
};
MemoryFigures memoryFigures();

// Bytes of the file system that holds `directory`: its size and what the
// user may still write. None when it cannot be asked.
struct DiskFigures {
    uint64_t size = 0;
    uint64_t available = 0;
};
std::optional<DiskFigures> diskFigures(const std::string& directory);

// $TMPDIR, else "/tmp", with a closing "/".
std::string tempDirectory();

// The login name of the effective user; empty when unknown.
std::string userName();
// The host name; empty when unknown.
std::string hostName();

// Processors online.
int32_t processorCount();
// The machine's hardware name as the kernel reports it ("x86_64", "i686",
// "aarch64"); empty when unknown.
std::string machineName();

// The running kernel: its name ("Linux") and the numbers of its release.
struct KernelVersion {
    std::string name;
    int32_t major = 0;
    int32_t minor = 0;
    int32_t patch = 0;
};
KernelVersion kernelVersion();

// The processor's cycle counter (the time-stamp counter on x86); none on
// machines without one that user code may read.
std::optional<uint64_t> cycleCounter();

// The calling thread's scheduling: policy, real-time priority, nice value.
struct SchedulingState {
    int policy = 0;
    int priority = 0;
    int nice = 0;
    bool operator==(const SchedulingState&) const = default;
};
SchedulingState currentScheduling();

// Raises the calling thread to the highest real-time priority and the
// lowest nice value, as far as the process may, and restores the former
// state when it ends. Without the right it changes nothing.
class RaisedPriority {
public:
    RaisedPriority();
    ~RaisedPriority();
    RaisedPriority(const RaisedPriority&) = delete;
    RaisedPriority& operator=(const RaisedPriority&) = delete;

private:
    SchedulingState saved_;
};

// A shared library loaded by name, released with the object.
class SharedLibrary {
public:
    explicit SharedLibrary(const std::string& fileName);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    // The entry point's address; nullptr when the library or it is missing.
    void* symbol(const std::string& name) const;

private:
    void* handle_;
};

}  // namespace platform
