#include "logger/Settings.h"

#include "logger/CallsFile.h"
#include "rtl/FilePath.h"
#include "rtl/Font.h"
#include "rtl/IniFile.h"
#include "serial/uComPort.h"

int32_t MemoFormLeft = 0;
int32_t MemoFormTop = 0;
int32_t MemoFormWidth = 0;
int32_t MemoFormHeight = 0;
TFont* MemoFont = nullptr;
bool NotifyCalls = false;

namespace {

const std::string kGeneral = "General";
const std::string kComPort = "ComPort";
const std::string kMemoForm = "MemoForm";
const std::string kPorts = "Ports";
const std::string kFontPrefix = "Font";

uint8_t lowByte(int32_t value) {
    return static_cast<uint8_t>(value & 0xFF);
}

// The device each port name stands for; a missing key keeps the default.
void loadPortDevices(const TMemIniFile& ini, rtl::TPortDevices& devices) {
    for (int number = 1; number <= rtl::kPortCount; ++number)
        devices.SetDevicePath(number, ini.ReadString(kPorts, "COM" + std::to_string(number), ""));
}

}  // namespace

bool ReadIniFont(const TMemIniFile& ini, const std::string& section, const std::string& prefix, TFont& font) {
    const std::string faceName = ini.ReadString(section, prefix + "FaceName", "Courier New");
    if (!faceName.empty())
        font.setName(faceName);
    font.setColor(ini.ReadInteger(section, prefix + "Color", 0));
    font.setSize(ini.ReadInteger(section, prefix + "Size", 10));
    font.setPitch(static_cast<TFontPitch>(lowByte(ini.ReadInteger(section, prefix + "Pitch", 0))));
    font.setStyle(TFontStyles::FromBits(ini.ReadInteger(section, prefix + "Style", 0)));
    return !faceName.empty();
}

void WriteIniFont(TMemIniFile& ini, const std::string& section, const std::string& prefix, const TFont& font) {
    ini.WriteString(section, prefix + "FaceName", font.Name());
    ini.WriteInteger(section, prefix + "Color", font.Color());
    ini.WriteInteger(section, prefix + "Size", font.Size());
    ini.WriteInteger(section, prefix + "Pitch", font.Pitch());
    ini.WriteInteger(section, prefix + "Style", font.Style().Bits());
}

void LoadSettings(const std::string& iniFileName, bool& fullLine, tComPort& comPort) {
    const TMemIniFile ini(iniFileName);
    CallsFileName = ini.ReadString(kGeneral, "CallsFile", rtl::changeFileExt(iniFileName, ".txt"));
    fullLine = ini.ReadBool(kGeneral, "FullLine", fullLine);
    NotifyCalls = ini.ReadBool(kGeneral, "Notify", false);

    loadPortDevices(ini, comPort.PortDevices());
    comPort.setDatabits(ini.ReadInteger(kComPort, "DataBits", comPort.Databits()));
    comPort.setStopBits(ini.ReadInteger(kComPort, "StopBits", comPort.StopBits()));
    comPort.setBaudrate(ini.ReadInteger(kComPort, "Baudrate", comPort.Baudrate()));
    comPort.setParity(static_cast<tParity>(lowByte(ini.ReadInteger(kComPort, "Parity", comPort.Parity()))));
    comPort.setComport(static_cast<tPort>(lowByte(ini.ReadInteger(kComPort, "Comport", comPort.Comport()))));

    MemoFormLeft = ini.ReadInteger(kMemoForm, "Left", 0);
    MemoFormTop = ini.ReadInteger(kMemoForm, "Top", 0);
    MemoFormWidth = ini.ReadInteger(kMemoForm, "Width", 0);
    MemoFormHeight = ini.ReadInteger(kMemoForm, "Height", 0);
    if (MemoFont != nullptr)
        ReadIniFont(ini, kMemoForm, kFontPrefix, *MemoFont);
}

void SaveSettings(const std::string& iniFileName, bool fullLine, const tComPort& comPort) {
    TMemIniFile ini(iniFileName);
    ini.WriteString(kGeneral, "CallsFile", CallsFileName);
    ini.WriteBool(kGeneral, "FullLine", fullLine);
    ini.WriteBool(kGeneral, "Notify", NotifyCalls);

    ini.WriteInteger(kComPort, "DataBits", comPort.Databits());
    ini.WriteInteger(kComPort, "StopBits", comPort.StopBits());
    ini.WriteInteger(kComPort, "Baudrate", comPort.Baudrate());
    ini.WriteInteger(kComPort, "Parity", comPort.Parity());
    ini.WriteInteger(kComPort, "Comport", comPort.Comport());

    ini.WriteInteger(kMemoForm, "Left", MemoFormLeft);
    ini.WriteInteger(kMemoForm, "Top", MemoFormTop);
    ini.WriteInteger(kMemoForm, "Width", MemoFormWidth);
    ini.WriteInteger(kMemoForm, "Height", MemoFormHeight);
    if (MemoFont != nullptr)
        WriteIniFont(ini, kMemoForm, kFontPrefix, *MemoFont);
    ini.UpdateFile();
}
