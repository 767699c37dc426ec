#include "logger/IniHelp.h"

#include "platform/Environment.h"
#include "platform/Files.h"
#include "rtl/Errors.h"
#include "rtl/FilePath.h"

namespace {

// The maker's folder in the per-user settings root.
const std::string kVendorFolder = "Hellwerk";

IniHelpSources& sources() {
    static IniHelpSources current;
    return current;
}

std::string executablePath() {
    return sources().executablePath ? sources().executablePath() : platform::executablePath();
}

std::string environmentVariable(const std::string& name) {
    return sources().environmentVariable ? sources().environmentVariable(name) : platform::environmentVariable(name);
}

void ensureDirectory(const std::string& path) {
    if (platform::directoryExists(path))
        return;
    if (const platform::Status created = platform::createDirectory(path); !created.ok())
        throw EInOutError(created.error());
}

}  // namespace

void setIniHelpSources(IniHelpSources newSources) {
    sources() = std::move(newSources);
}

std::string GetAppDataDir() {
    if (std::string appData = environmentVariable("APPDATA"); !appData.empty())
        return appData;
    // A relative XDG_CONFIG_HOME is invalid and ignored.
    if (std::string configHome = environmentVariable("XDG_CONFIG_HOME"); configHome.starts_with('/'))
        return configHome;
    if (std::string home = environmentVariable("HOME"); !home.empty())
        return rtl::includeTrailingPathDelimiter(home) + ".config";
    return {};
}

std::string GetIniFileName() {
    const std::string executable = executablePath();
    const std::string besideExecutable = rtl::changeFileExt(executable, ".ini");
    if (platform::fileExists(besideExecutable))
        return besideExecutable;
    const std::string appData = GetAppDataDir();
    if (appData.empty())
        return besideExecutable;

    const std::string executableName = rtl::extractFileName(executable);
    // A fresh account may have no configuration folder yet.
    ensureDirectory(appData);
    std::string folder = rtl::includeTrailingPathDelimiter(appData) + kVendorFolder;
    ensureDirectory(folder);
    folder += "/" + rtl::changeFileExt(executableName, "");
    ensureDirectory(folder);
    return folder + "/" + rtl::changeFileExt(executableName, ".ini");
}
