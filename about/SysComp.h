// A non-visual component that reports facts about the machine and the
// operating system, and collects the names of files dropped onto its form.
// Every read asks the system anew; nothing is cached.
//
// What each figure means on Linux:
//
// | property                         | value                                                         |
// |----------------------------------|---------------------------------------------------------------|
// | ColorCount                       | palette entries of the primary screen: 2^depth up to 8 bits,  |
// |                                  | 0 for true-colour screens (they have no palette)              |
// | TotalPhysMemory, AvailPhysMemory | RAM in bytes; available is MemAvailable of /proc/meminfo      |
// | TotalPageFile, AvailPageFile     | swap space in bytes, total and free                           |
// | TotalVirtualMemory               | the address-space limit (RLIMIT_AS), without one the user     |
// |                                  | address space of the machine                                  |
// | AvailVirtualMemory               | that less the process's mapped size (VmSize)                  |
// | MemoryLoad                       | RAM in use, in percent: (total - available) * 100 / total    |
// | FreeSystemRes, FreeGDIRes,       | the entry point of "Rsrc32.DLL" with 0, 1, 2; the library     |
// | FreeUserRes                      | does not exist on Linux, so -1                                |
// | WindowsDirectory                 | "/usr", where the system's programs and data live             |
// | SystemDirectory                  | "/usr/lib", where the system's libraries live                 |
// | TempDirectory                    | $TMPDIR, else "/tmp", with a closing "/"                      |
// | TempDiskSize, TempFreeDisk,      | size and free bytes for the user of the file system holding  |
// | WindowsDiskSize, WindowsFreeDisk | the directory (statvfs); 0xFFFFFFFF when it cannot be asked,  |
// |                                  | and for 4 GiB and more                                        |
// | UserName                         | the effective user's login name; empty when unknown          |
// | CompanyName                      | empty: there is no registry with a registered organisation    |
// | ComputerName                     | the host name; empty when unknown                             |
// | Coprocessor                      | true                                                          |
// | ProcessorType                    | "Intel 386", "Intel 486", "Intel Pentium" (any later x86,     |
// |                                  | x86-64 included); empty on other machines                     |
// | ProcessorCount                   | processors online                                             |
// | Mhz                              | cycle counter ticks per microsecond over a 500 ms sleep, at   |
// |                                  | raised priority where permitted; -1 without a cycle counter  |
// | DosVersion                       | empty: there is no DOS underneath                            |
// | WinHiVersion, WinLoVersion       | the kernel release's first and second number                 |
// | WinVersion                       | the kernel release's first three numbers, "6.1.0"            |
// | WinMode                          | the kernel's name, "Linux"                                    |
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QDropEvent;

namespace platform {
class SharedLibrary;
}

// Called after each drop with the dropped files' local names, in order.
using TDragDropEvent = std::function<void(const std::vector<std::string>& Files)>;

class TSystem : public QObject {
    Q_OBJECT
public:
    // When `owner` is a form (a top-level widget), it accepts dropped files
    // and the component watches the whole application for drops, as long
    // as it exists.
    explicit TSystem(QObject* owner);
    ~TSystem() override;

    const TDragDropEvent& OnDragDrop() const { return FOnDragDrop; }
    void setOnDragDrop(TDragDropEvent handler) { FOnDragDrop = std::move(handler); }
    // The names of the last drop.
    const std::vector<std::string>& DroppedFiles() const { return FDroppedFiles; }

    // No window of its own carries the program's taskbar button on Linux:
    // the flag is kept, and there is nothing to show or hide.
    bool Hide() const { return FHide; }
    void setHide(bool hide) { FHide = hide; }

    int32_t ColorCount() const;
    uint64_t TotalPhysMemory() const;
    uint64_t AvailPhysMemory() const;
    uint64_t TotalPageFile() const;
    uint64_t AvailPageFile() const;
    uint64_t TotalVirtualMemory() const;
    uint64_t AvailVirtualMemory() const;
    int32_t MemoryLoad() const;
    int32_t FreeSystemRes() const { return freeResources(0); }
    int32_t FreeGDIRes() const { return freeResources(1); }
    int32_t FreeUserRes() const { return freeResources(2); }
    std::string WindowsDirectory() const;
    std::string SystemDirectory() const;
    std::string TempDirectory() const;
    uint32_t TempDiskSize() const;
    uint32_t TempFreeDisk() const;
    uint32_t WindowsDiskSize() const;
    uint32_t WindowsFreeDisk() const;
    std::string UserName() const;
    std::string CompanyName() const { return {}; }
    std::string ComputerName() const;
    bool Coprocessor() const { return true; }
    std::string ProcessorType() const;
    int32_t ProcessorCount() const;
    // Blocks the calling thread for about 510 ms.
    double Mhz() const;
    std::string DosVersion() const { return {}; }
    int32_t WinHiVersion() const;
    int32_t WinLoVersion() const;
    std::string WinVersion() const;
    std::string WinMode() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using FreeResourcesEntry = int32_t (*)(int32_t);
    int32_t freeResources(int32_t kind) const;
    void takeDrop(QDropEvent* drop);

    std::unique_ptr<platform::SharedLibrary> FLibrary;
    TDragDropEvent FOnDragDrop;
    std::vector<std::string> FDroppedFiles;
    bool FHide = false;
    bool FHooked = false;
    FreeResourcesEntry FFreeResources = nullptr;
};

// The text for a processor type number; empty for numbers it does not know.
std::string ProcessorTypeText(int32_t number);

// The processor kind as the numbers of 32-bit Windows count it, from the
// kernel's machine name: 386, 486, 586 for later x86 processors (x86-64
// included, as a 32-bit program sees them), 0 for every other machine.
int32_t ProcessorTypeNumber(const std::string& machine);
