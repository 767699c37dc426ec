// Which settings file this run uses.
#pragma once

#include <functional>
#include <string>

// Where the executable's path and the environment come from; tests give
// their own. An empty member stands for the process's own.
struct IniHelpSources {
    std::function<std::string()> executablePath;
    std::function<std::string(const std::string& name)> environmentVariable;
};

// The settings path when the command line names none: the file beside the
// executable if it exists, else one in the user's configuration folder (the
// folders are created, the file is not). Resolved once at start-up; the
// logger core keeps it for the run. Throws EInOutError when a folder cannot
// be created.
std::string GetIniFileName(const IniHelpSources& sources = {});

// The settings file's bare name: the executable's name with ".ini". A run
// whose settings folder could not be made names it as its settings file.
std::string BareIniFileName(const IniHelpSources& sources = {});

// The root of the per-user settings folders: APPDATA when set, else the
// XDG configuration folder ($XDG_CONFIG_HOME, else $HOME/.config); empty
// when none of them is known.
std::string GetAppDataDir(const IniHelpSources& sources = {});
