/*
 * Implements the system-facts component. Each getter forwards to a platform query at call time and
 * maps the result to the Windows-style types: disk sizes are saturated to 32 bits, and machine
 * names become processor numbers and texts. When the owner is a window, the constructor installs
 * an application-wide event filter. Drag events for widgets then pass through eventFilter, which
 * accepts local files and hands a drop to takeDrop; takeDrop stores the names and calls the
 * handler. A shared-library lookup supplies the optional free-resources entry point.
 */
#include "about/SysComp.h"

#include "platform/SystemInfo.h"
#include "rtl/PathText.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QScreen>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>
#include <utility>

namespace {

const std::string kResourceLibrary = "Rsrc32.DLL";
const std::string kResourceEntry = "_MyGetFreeSystemResources32@4";
const std::string kWindowsDirectory = "/usr";
const std::string kSystemDirectory = "/usr/lib";
constexpr uint32_t kUnknownDiskBytes = 0xFFFFFFFF;

// Searched linearly by ProcessorTypeText. Numbers not listed, 0 among them, give empty text.
constexpr std::array<std::pair<int32_t, const char*>, 12> kProcessorTypes = {{
    {386, "Intel 386"},
    {486, "Intel 486"},
    {586, "Intel Pentium"},
    {601, "PPC 601"},
    {603, "PPC 603"},
    {604, "PPC 604"},
    {620, "PPC 620"},
    {860, "Intel 860"},
    {2000, "MIPS R2000"},
    {3000, "MIPS R3000"},
    {4000, "MIPS R4000"},
    {21064, "ALPHA 21064"},
}};

// A form here is any widget that is a top-level window. Non-widget owners and child widgets do not
// get the drop hook.
bool isForm(QObject* owner) {
    const auto* widget = qobject_cast<QWidget*>(owner);
    return widget != nullptr && widget->isWindow();
}

bool carriesLocalFiles(const QMimeData* data) {
    if (data == nullptr)
        return false;
    const QList<QUrl> urls = data->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

// Caps the value at 0xFFFFFFFF: 5 GiB (5368709120 bytes) gives 4294967295.
uint32_t saturated(uint64_t bytes) {
    return static_cast<uint32_t>(std::min<uint64_t>(bytes, kUnknownDiskBytes));
}

uint32_t diskSize(const std::string& directory) {
    const auto figures = platform::diskFigures(directory);
    return figures ? saturated(figures->size) : kUnknownDiskBytes;
}

uint32_t freeDisk(const std::string& directory) {
    const auto figures = platform::diskFigures(directory);
    return figures ? saturated(figures->available) : kUnknownDiskBytes;
}

}  // namespace

int32_t ProcessorTypeNumber(const std::string& machine) {
    if (machine == "i386")
        return 386;
    if (machine == "i486")
        return 486;
    if (machine == "i586" || machine == "i686" || machine == "x86_64")
        return 586;
    return 0;
}

std::string ProcessorTypeText(int32_t number) {
    for (const auto& [known, text] : kProcessorTypes)
        if (known == number)
            return text;
    return {};
}

// FHooked records whether the filter was installed, so the destructor removes it only in that
// case. The library is opened for every owner, and a null symbol makes freeResources return -1.
TSystem::TSystem(QObject* owner) : QObject(owner) {
    if (isForm(owner)) {
        static_cast<QWidget*>(owner)->setAcceptDrops(true);
        qApp->installEventFilter(this);
        FHooked = true;
    }
    FLibrary = std::make_unique<platform::SharedLibrary>(kResourceLibrary);
    FFreeResources = reinterpret_cast<FreeResourcesEntry>(FLibrary->symbol(kResourceEntry));
}

TSystem::~TSystem() {
    if (FHooked)
        qApp->removeEventFilter(this);
}

bool TSystem::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Only the three drag types are handled, and only for widgets. The cast is valid for all
    // three, since the enter and move events derive from QDropEvent.
    if (watched->isWidgetType() && (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop)) {
        auto* drop = static_cast<QDropEvent*>(event);
        if (carriesLocalFiles(drop->mimeData())) {
            // Accepting the enter and move events is what lets the drop arrive. Returning true
            // keeps the watched widget from seeing these events.
            drop->acceptProposedAction();
            if (type == QEvent::Drop)
                takeDrop(drop);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TSystem::takeDrop(QDropEvent* drop) {
    // The list is replaced, not extended: it holds only the last drop, in the URL order of the
    // mime data, with remote URLs left out.
    FDroppedFiles.clear();
    for (const QUrl& url : drop->mimeData()->urls())
        if (url.isLocalFile())
            FDroppedFiles.push_back(rtl::textToPath(url.toLocalFile()));
    if (FOnDragDrop)
        FOnDragDrop(FDroppedFiles);
}

int32_t TSystem::freeResources(int32_t kind) const {
    return FFreeResources != nullptr ? FFreeResources(kind) : -1;
}

int32_t TSystem::ColorCount() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int depth = screen != nullptr ? screen->depth() : 0;
    // Example: a depth of 8 gives 256, while a depth of 24 or a missing screen gives 0.
    return depth > 0 && depth <= 8 ? 1 << depth : 0;
}

// Each memory getter calls memoryFigures afresh, so figures read one after another can come from
// different moments.
uint64_t TSystem::TotalPhysMemory() const {
    return platform::memoryFigures().totalPhysical;
}
uint64_t TSystem::AvailPhysMemory() const {
    return platform::memoryFigures().availablePhysical;
}
uint64_t TSystem::TotalPageFile() const {
    return platform::memoryFigures().totalSwap;
}
uint64_t TSystem::AvailPageFile() const {
    return platform::memoryFigures().freeSwap;
}
uint64_t TSystem::TotalVirtualMemory() const {
    return platform::memoryFigures().totalAddressSpace;
}
uint64_t TSystem::AvailVirtualMemory() const {
    return platform::memoryFigures().freeAddressSpace;
}
int32_t TSystem::MemoryLoad() const {
    return platform::memoryFigures().loadPercent;
}

std::string TSystem::WindowsDirectory() const {
    return kWindowsDirectory;
}
std::string TSystem::SystemDirectory() const {
    return kSystemDirectory;
}
std::string TSystem::TempDirectory() const {
    return platform::tempDirectory();
}
uint32_t TSystem::TempDiskSize() const {
    return diskSize(TempDirectory());
}
uint32_t TSystem::TempFreeDisk() const {
    return freeDisk(TempDirectory());
}
uint32_t TSystem::WindowsDiskSize() const {
    return diskSize(WindowsDirectory());
}
uint32_t TSystem::WindowsFreeDisk() const {
    return freeDisk(WindowsDirectory());
}

std::string TSystem::UserName() const {
    return platform::userName();
}
std::string TSystem::ComputerName() const {
    return platform::hostName();
}
std::string TSystem::ProcessorType() const {
    return ProcessorTypeText(ProcessorTypeNumber(platform::machineName()));
}
int32_t TSystem::ProcessorCount() const {
    return platform::processorCount();
}

double TSystem::Mhz() const {
    using namespace std::chrono_literals;
    const platform::RaisedPriority raised;
    std::this_thread::sleep_for(10ms);
    const auto first = platform::cycleCounter();
    if (!first)
        return -1;
    std::this_thread::sleep_for(500ms);
    // Example: a difference of 1,500,000,000 ticks over the nominal 500,000 microseconds gives
    // 3000. A sleep that overruns makes the figure slightly high.
    const auto second = platform::cycleCounter();
    // Ticks per microsecond. All 64 bits of the difference count: a counter
    // faster than 8.6 GHz would wrap 32 of them within the half second.
    return static_cast<double>(*second - *first) / 500000.0;
}

int32_t TSystem::WinHiVersion() const {
    return platform::kernelVersion().major;
}
int32_t TSystem::WinLoVersion() const {
    return platform::kernelVersion().minor;
}

std::string TSystem::WinVersion() const {
    const auto version = platform::kernelVersion();
    // Only the low 16 bits of the patch number count: a patch of 70000 shows as 4464.
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
           std::to_string(version.patch & 0xFFFF);
}

std::string TSystem::WinMode() const {
    return platform::kernelVersion().name;
}
