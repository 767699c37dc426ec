#include "shell/Autostart.h"

#include "platform/Environment.h"
#include "platform/Files.h"
#include "rtl/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace {

// The autostart folder of the XDG base directories.
std::string autostartFolder() {
    const std::string configHome = platform::environmentVariable("XDG_CONFIG_HOME");
    if (configHome.starts_with('/'))
        return configHome + "/autostart";
    return platform::environmentVariable("HOME") + "/.config/autostart";
}

std::string absolute(const std::string& path) {
    return QFile::encodeName(QFileInfo(QFile::decodeName(path.c_str())).absoluteFilePath()).toStdString();
}

// A short, stable name for a settings file (FNV-1a of its absolute path).
std::string idOf(const std::string& iniFileName) {
    uint32_t hash = 2166136261u;
    for (const char c : absolute(iniFileName))
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    char id[9];
    std::snprintf(id, sizeof id, "%08x", hash);
    return id;
}

// One argument of an Exec line: in double quotes, with ", `, $ and \ escaped
// by a backslash, % doubled, and every backslash doubled once more as the
// entry's string values want it.
std::string quotedArgument(const std::string& argument) {
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '\\')
            quoted += "\\\\\\\\";  // the escaped backslash, each one doubled
        else if (c == '"' || c == '`' || c == '$')
            quoted += std::string("\\\\") + c;
        else if (c == '%')
            quoted += "%%";
        else
            quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

std::string AutostartEntryPath(const std::string& iniFileName) {
    const std::string name = iniFileName.empty() ? "Kalvorin" : "Kalvorin-" + idOf(iniFileName);
    return autostartFolder() + "/" + name + ".desktop";
}

bool AutostartEnabled(const std::string& iniFileName) {
    return platform::fileExists(AutostartEntryPath(iniFileName));
}

std::string AutostartEntry(const std::string& executable, const std::string& iniFileName) {
    std::string exec = quotedArgument(executable);
    if (!iniFileName.empty())
        exec += " -i " + quotedArgument(absolute(iniFileName));
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Marbelin\n"
           "Comment=Anrufprotokoll, mit der Sitzung gestartet\n"
           "Exec=" +
           exec +
           "\n"
           "Icon=Kalvorin\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n";
}

void SetAutostart(const std::string& iniFileName, bool enabled) {
    const std::string path = AutostartEntryPath(iniFileName);
    if (!enabled) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            throw EInOutError(errno);
        return;
    }
    QDir().mkpath(QFile::decodeName(autostartFolder().c_str()));
    if (!platform::replaceFile(path, AutostartEntry(platform::executablePath(), iniFileName)).ok())
        throw EFCreateError(path);
}
