/*
 * Works out which settings file a run uses: the ".ini" beside the executable when it exists,
 * otherwise a path inside a per-user configuration tree whose folders are created on the way. The
 * executable path and environment variables are read through IniHelpSources, and each member left
 * empty falls back to the platform call. GetIniFileName relies on GetAppDataDir for the root and
 * on BareIniFileName for the final name. A folder that cannot be made ends the search with
 * EInOutError.
 */
#include "logger/IniHelp.h"

#include "platform/Environment.h"
#include "platform/Files.h"
#include "rtl/Errors.h"
#include "rtl/FilePath.h"

namespace {

// The maker's folder in the per-user settings root.
const std::string kVendorFolder = "Hellwerk";

std::string executablePath(const IniHelpSources& sources) {
    return sources.executablePath ? sources.executablePath() : platform::executablePath();
}

std::string environmentVariable(const IniHelpSources& sources, const std::string& name) {
    return sources.environmentVariable ? sources.environmentVariable(name) : platform::environmentVariable(name);
}

// An existing folder is left alone; a failed create throws EInOutError carrying the platform's
// error.
void ensureDirectory(const std::string& path) {
    if (platform::directoryExists(path))
        return;
    if (const platform::Status created = platform::createDirectory(path); !created.ok())
        throw EInOutError(created.error());
}

}  // namespace

std::string GetAppDataDir(const IniHelpSources& sources) {
    // APPDATA wins over the XDG variables, and a variable set to an empty value counts as unset.
    if (std::string appData = environmentVariable(sources, "APPDATA"); !appData.empty())
        return appData;
    // A relative XDG_CONFIG_HOME is invalid and ignored.
    if (std::string configHome = environmentVariable(sources, "XDG_CONFIG_HOME"); configHome.starts_with('/'))
        return configHome;
    if (std::string home = environmentVariable(sources, "HOME"); !home.empty())
        return rtl::includeTrailingPathDelimiter(home) + ".config";
    return {};
}

std::string GetIniFileName(const IniHelpSources& sources) {
    const std::string executable = executablePath(sources);
    const std::string besideExecutable = rtl::changeFileExt(executable, ".ini");
    if (platform::fileExists(besideExecutable))
        return besideExecutable;
    const std::string appData = GetAppDataDir(sources);
    // With no root known, the path beside the executable is returned even though no file exists
    // there.
    if (appData.empty())
        return besideExecutable;

    // A fresh account may have no configuration folder yet.
    ensureDirectory(appData);
    std::string folder = rtl::includeTrailingPathDelimiter(appData) + kVendorFolder;
    ensureDirectory(folder);
    // The last folder is the executable's name without its extension, so "/opt/x/logger" ends in
    // ".../logger/logger.ini".
    folder += "/" + rtl::changeFileExt(rtl::extractFileName(executable), "");
    ensureDirectory(folder);
    return folder + "/" + BareIniFileName(sources);
}

std::string BareIniFileName(const IniHelpSources& sources) {
    return rtl::changeFileExt(rtl::extractFileName(executablePath(sources)), ".ini");
}
