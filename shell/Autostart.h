// "Mit der Sitzung starten": an XDG autostart entry that starts this logger,
// with its settings file, when the user logs in to the desktop.
#pragma once

#include <string>

// The entry for the settings file `iniFileName` (empty: the run found no
// settings file, and the entry starts the program without -i):
// $XDG_CONFIG_HOME/autostart (else ~/.config/autostart)/Kalvorin[-<id>].desktop,
// one per settings file, so that two loggers side by side each have theirs.
std::string AutostartEntryPath(const std::string& iniFileName);
bool AutostartEnabled(const std::string& iniFileName);
// Writes the entry (with this executable and the settings file's absolute
// path), or removes it. Throws EFCreateError when it cannot be written and
// EInOutError when it cannot be removed.
void SetAutostart(const std::string& iniFileName, bool enabled);

// The entry's text: Exec quoted as desktop entries want it.
std::string AutostartEntry(const std::string& executable, const std::string& iniFileName);
