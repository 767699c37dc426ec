// The settings file's keys: loaded once at start-up, saved once at the end.
#pragma once

#include <cstdint>
#include <string>

class TFont;
class TMemIniFile;
class tComPort;

// The calls window's last placement in pixels: where its frame stands, and
// the size inside the frame; 0 or below means not set. With MemoFont, the
// list's font (created and freed by the tray form), these are the calls
// window's globals; they live here because the settings load and save them
// without any window.
extern int32_t MemoFormLeft;
extern int32_t MemoFormTop;
extern int32_t MemoFormWidth;
extern int32_t MemoFormHeight;
extern TFont* MemoFont;

// Call notifications on ("[General] Notify"); off unless the user turned
// them on.
extern bool NotifyCalls;

// Fills whole-line mode, the port's settings and device paths, the calls
// file name, the calls window's placement and MemoFont from the settings
// file. What the file does not hold keeps its current value (for the calls
// file: the settings path with ".txt"). Never fails.
void LoadSettings(const std::string& iniFileName, bool& fullLine, tComPort& comPort);

// Writes every key, whether changed or not, with one replace of the file.
// The "Ports" section is the user's and is left alone. Throws
// EIniFileException when the file cannot be written.
void SaveSettings(const std::string& iniFileName, bool fullLine, const tComPort& comPort);

// The font under the five keys `prefix` + "FaceName", "Color", "Size",
// "Pitch" and "Style". An empty face name leaves the font's own; the result
// tells whether one was there.
bool ReadIniFont(const TMemIniFile& ini, const std::string& section, const std::string& prefix, TFont& font);
void WriteIniFont(TMemIniFile& ini, const std::string& section, const std::string& prefix, const TFont& font);
