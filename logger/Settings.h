// The settings file's values: loaded once at start-up, saved once at the
// end, held in between by the logger core as one value.
#pragma once

#include "records/CallEvent.h"
#include "rtl/ComCodes.h"
#include "rtl/Font.h"
#include "serial/uComPort.h"

#include <cstdint>
#include <string>

class TMemIniFile;

// Every value of the settings file, section by section in the file's order.
// A new key is a member here and one line each in LoadSettings and
// SaveSettings.
struct TSettings {
    // [General]
    // Where received lines and typed commands are appended.
    std::string CallsFileName;
    // Whole-line mode: only completed lines go to the calls file.
    bool FFullLine = false;
    // Call notifications; off unless the user turned them on.
    bool NotifyCalls = false;
    // The phone book that names callers (vCard or CSV); empty for none.
    std::string PhoneBook;
    // Where the logger dials from: numbers without a country code or an
    // area code are completed with these.
    std::string CountryCode = "49";
    std::string AreaCode;
    // How the received lines are read as calls.
    TLineFormat LineFormat = TLineFormat::Auto;
    // The user's own numbers (a comma list): they never name a caller.
    std::string OwnNumbers;

    // [ComPort]: the port's five line settings.
    tPortSettings Port;

    // [Ports]: the device file each port name stands for. The section is
    // the user's: read, never written.
    rtl::TPortDevices PortDevices;

    // [MemoForm]: the calls window's last placement in pixels (where its
    // frame stands, and the size inside the frame; 0 or below means not
    // set) and the font of its list.
    int32_t MemoFormLeft = 0;
    int32_t MemoFormTop = 0;
    int32_t MemoFormWidth = 0;
    int32_t MemoFormHeight = 0;
    TFont MemoFont;
};

// Reads the settings file into `settings`. A key the file lacks gets its
// default; FFullLine and the port's values keep what `settings` holds, and
// so does the font's face when the file names none (for the calls file the
// default is the settings path with ".txt"). Never fails.
void LoadSettings(const std::string& iniFileName, TSettings& settings);

// Writes every key, whether changed or not, with one replace of the file.
// The "Ports" section is the user's and is left alone. Throws
// EIniFileException when the file cannot be written, and EIniValueRefused
// after the save for a value the file cannot hold (a calls-file path with a
// line break): that key alone keeps what the file said.
void SaveSettings(const std::string& iniFileName, const TSettings& settings);

// The font under the five keys `prefix` + "FaceName", "Color", "Size",
// "Pitch" and "Style". An empty face name leaves the font's own; the result
// tells whether one was there.
bool ReadIniFont(const TMemIniFile& ini, const std::string& section, const std::string& prefix, TFont& font);
void WriteIniFont(TMemIniFile& ini, const std::string& section, const std::string& prefix, const TFont& font);
