/*
 * Moves TSettings to and from an INI file through TMemIniFile, in the sections General, ComPort,
 * MemoForm and Ports. LoadSettings reads key by key, and each missing key takes a default. For
 * FullLine and the port values that default is the value already in `settings`, so the caller's
 * defaults survive. SaveSettings writes the General, ComPort and MemoForm values and ends with
 * UpdateFile. ReadIniFont and WriteIniFont handle a font under a key prefix within one section,
 * and both the load and the save of the MemoForm section use them.
 */
#include "logger/Settings.h"

#include "rtl/FilePath.h"
#include "rtl/IniFile.h"

namespace {

const std::string kGeneral = "General";
const std::string kComPort = "ComPort";
const std::string kMemoForm = "MemoForm";
const std::string kPorts = "Ports";
const std::string kFontPrefix = "Font";

// Keeps bits 0–7, so an out-of-range integer still fits the small enums it is cast to: 257 gives
// 1, and -1 gives 255.
uint8_t lowByte(int32_t value) {
    return static_cast<uint8_t>(value & 0xFF);
}

// The device each port name stands for; a missing key keeps the default.
void loadPortDevices(const TMemIniFile& ini, rtl::TPortDevices& devices) {
    // Port numbering starts at 1: keys COM1 up to COM followed by kPortCount.
    for (int number = 1; number <= rtl::kPortCount; ++number)
        devices.SetDevicePath(number, ini.ReadString(kPorts, "COM" + std::to_string(number), ""));
}

}  // namespace

// A FaceName present but empty leaves the font's name as it was and returns false; the other
// attributes are read either way. A missing key yields "Courier New".
bool ReadIniFont(const TMemIniFile& ini, const std::string& section, const std::string& prefix, TFont& font) {
    const std::string faceName = ini.ReadString(section, prefix + "FaceName", "Courier New");
    if (!faceName.empty())
        font.setName(faceName);
    font.setColor(ini.ReadInteger(section, prefix + "Color", 0));
    font.setSize(ini.ReadInteger(section, prefix + "Size", 10));
    // The pitch is narrowed with lowByte before the cast, just like Parity and Comport.
    font.setPitch(static_cast<TFontPitch>(lowByte(ini.ReadInteger(section, prefix + "Pitch", 0))));
    font.setStyle(TFontStyles::FromBits(ini.ReadInteger(section, prefix + "Style", 0)));
    return !faceName.empty();
}

// Writes the same five keys that ReadIniFont reads, so a saved font reads back unchanged.
void WriteIniFont(TMemIniFile& ini, const std::string& section, const std::string& prefix, const TFont& font) {
    ini.WriteString(section, prefix + "FaceName", font.Name());
    ini.WriteInteger(section, prefix + "Color", font.Color());
    ini.WriteInteger(section, prefix + "Size", font.Size());
    ini.WriteInteger(section, prefix + "Pitch", font.Pitch());
    ini.WriteInteger(section, prefix + "Style", font.Style().Bits());
}

void LoadSettings(const std::string& iniFileName, TSettings& settings) {
    const TMemIniFile ini(iniFileName);
    // The default calls file is the settings path with ".txt": "/x/logger.ini" gives
    // "/x/logger.txt".
    settings.CallsFileName = ini.ReadString(kGeneral, "CallsFile", rtl::changeFileExt(iniFileName, ".txt"));
    // The current value is the default, so whatever the caller set survives a missing key.
    settings.FFullLine = ini.ReadBool(kGeneral, "FullLine", settings.FFullLine);
    settings.NotifyCalls = ini.ReadBool(kGeneral, "Notify", false);
    settings.PhoneBook = ini.ReadString(kGeneral, "PhoneBook", "");
    settings.CountryCode = ini.ReadString(kGeneral, "CountryCode", "49");
    settings.AreaCode = ini.ReadString(kGeneral, "AreaCode", "");
    // The format is stored as text, and LineFormatText in SaveSettings writes the same form back.
    settings.LineFormat = LineFormatFromText(ini.ReadString(kGeneral, "LineFormat", "auto"));
    settings.OwnNumbers = ini.ReadString(kGeneral, "OwnNumbers", "");

    loadPortDevices(ini, settings.PortDevices);
    tPortSettings& port = settings.Port;
    // Each port value defaults to the one already in settings.Port.
    port.Databits = ini.ReadInteger(kComPort, "DataBits", port.Databits);
    port.StopBits = ini.ReadInteger(kComPort, "StopBits", port.StopBits);
    port.Baudrate = ini.ReadInteger(kComPort, "Baudrate", port.Baudrate);
    port.Parity = static_cast<tParity>(lowByte(ini.ReadInteger(kComPort, "Parity", port.Parity)));
    port.Comport = static_cast<tPort>(lowByte(ini.ReadInteger(kComPort, "Comport", port.Comport)));

    // A missing window geometry reads as 0 in each field.
    settings.MemoFormLeft = ini.ReadInteger(kMemoForm, "Left", 0);
    settings.MemoFormTop = ini.ReadInteger(kMemoForm, "Top", 0);
    settings.MemoFormWidth = ini.ReadInteger(kMemoForm, "Width", 0);
    settings.MemoFormHeight = ini.ReadInteger(kMemoForm, "Height", 0);
    ReadIniFont(ini, kMemoForm, kFontPrefix, settings.MemoFont);
}

void SaveSettings(const std::string& iniFileName, const TSettings& settings) {
    // Any throw from a write or from UpdateFile reaches the caller; TLoggerCore::SaveSettings
    // passes it on.
    TMemIniFile ini(iniFileName);
    ini.WriteString(kGeneral, "CallsFile", settings.CallsFileName);
    ini.WriteBool(kGeneral, "FullLine", settings.FFullLine);
    ini.WriteBool(kGeneral, "Notify", settings.NotifyCalls);
    ini.WriteString(kGeneral, "PhoneBook", settings.PhoneBook);
    ini.WriteString(kGeneral, "CountryCode", settings.CountryCode);
    ini.WriteString(kGeneral, "AreaCode", settings.AreaCode);
    ini.WriteString(kGeneral, "LineFormat", LineFormatText(settings.LineFormat));
    ini.WriteString(kGeneral, "OwnNumbers", settings.OwnNumbers);

    const tPortSettings& port = settings.Port;
    ini.WriteInteger(kComPort, "DataBits", port.Databits);
    ini.WriteInteger(kComPort, "StopBits", port.StopBits);
    ini.WriteInteger(kComPort, "Baudrate", port.Baudrate);
    // The enums go out as plain integers; loading narrows them back with lowByte.
    ini.WriteInteger(kComPort, "Parity", port.Parity);
    ini.WriteInteger(kComPort, "Comport", port.Comport);

    ini.WriteInteger(kMemoForm, "Left", settings.MemoFormLeft);
    ini.WriteInteger(kMemoForm, "Top", settings.MemoFormTop);
    ini.WriteInteger(kMemoForm, "Width", settings.MemoFormWidth);
    ini.WriteInteger(kMemoForm, "Height", settings.MemoFormHeight);
    WriteIniFont(ini, kMemoForm, kFontPrefix, settings.MemoFont);
    ini.UpdateFile();
}
