// Loading and saving the settings: defaults, the odd values users write, and
// the exact file a first run leaves behind.
#include "logger/Settings.h"

#include "rtl/Errors.h"
#include "rtl/Font.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

class SettingsTest : public ::testing::Test {
protected:
    // Writes the text in binary, so the test controls every byte the loader sees.
    void store(const std::string& contents) const { std::ofstream(iniPath, std::ios::binary) << contents; }
    // Reads the saved file back whole and unchanged, so saves can be compared exactly.
    std::string stored() const {
        std::ifstream file(iniPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    void load() { LoadSettings(iniPath, settings); }
    void save() const { SaveSettings(iniPath, settings); }

    QTemporaryDir dir;
    // dir is declared above iniPath, so the folder exists when its path is taken.
    const std::string iniPath = dir.filePath("Kalvorin.ini").toStdString();
    TSettings settings;
    // A reference into settings, so port values set here are what get saved and loaded.
    tPortSettings& port = settings.Port;
};

TEST_F(SettingsTest, FirstRunUsesTheDefaultsAndWritesAllTwentyKeys) {
    load();
    // With no settings file, the calls file defaults to the settings path with ".ini" replaced by
    // ".txt".
    EXPECT_EQ(settings.CallsFileName, dir.filePath("Kalvorin.txt").toStdString());
    EXPECT_FALSE(settings.FFullLine);
    EXPECT_EQ(port.Databits, 8);
    EXPECT_EQ(port.StopBits, 10);
    EXPECT_EQ(port.Baudrate, 38400);
    EXPECT_EQ(port.Parity, p_None);
    EXPECT_EQ(port.Comport, Com2);
    EXPECT_EQ(settings.MemoFormLeft + settings.MemoFormTop + settings.MemoFormWidth + settings.MemoFormHeight, 0);
    EXPECT_EQ(settings.MemoFont.Name(), "Courier New");
    EXPECT_EQ(settings.MemoFont.Size(), 10);
    EXPECT_EQ(settings.MemoFont.Color(), clBlack);
    EXPECT_EQ(settings.MemoFont.Pitch(), fpDefault);
    EXPECT_TRUE(settings.MemoFont.Style().empty());
    // With no [Ports] section, COM2: maps to /dev/ttyS1.
    EXPECT_EQ(settings.PortDevices.DevicePath("COM2:"), "/dev/ttyS1");

    save();
    // The exact bytes a first save writes: twenty keys in three sections, with Com2 written as 1
    // and p_None as 0.
    EXPECT_EQ(stored(),
              "[General]\n"
              "CallsFile=" +
                  settings.CallsFileName +
                  "\n"
                  "FullLine=0\n"
                  "Notify=0\n"
                  "PhoneBook=\n"
                  "CountryCode=49\n"
                  "AreaCode=\n"
                  "LineFormat=auto\n"
                  "OwnNumbers=\n"
                  "\n"
                  "[ComPort]\n"
                  "DataBits=8\n"
                  "StopBits=10\n"
                  "Baudrate=38400\n"
                  "Parity=0\n"
                  "Comport=1\n"
                  "\n"
                  "[MemoForm]\n"
                  "Left=0\n"
                  "Top=0\n"
                  "Width=0\n"
                  "Height=0\n"
                  "FontFaceName=Courier New\n"
                  "FontColor=0\n"
                  "FontSize=10\n"
                  "FontPitch=0\n"
                  "FontStyle=0\n");
}

// Sets every saved field to a value other than its default, then checks each one after a load into
// a fresh TSettings.
TEST_F(SettingsTest, WhatIsSavedIsLoadedAgain) {
    settings.CallsFileName = "/var/log/anrufe.txt";
    port.Baudrate = 9600;
    port.Parity = p_Even;
    port.Comport = Com9;
    port.StopBits = 20;
    port.Databits = 7;
    settings.MemoFormLeft = 10;
    settings.MemoFormTop = -20;
    settings.MemoFormWidth = 300;
    settings.MemoFormHeight = 200;
    settings.MemoFont.setName("Arial");
    settings.MemoFont.setColor(clHighlight);
    settings.MemoFont.setSize(12);
    settings.MemoFont.setPitch(fpVariable);
    TFontStyles style;
    style.include(fsItalic);
    settings.MemoFont.setStyle(style);
    settings.NotifyCalls = true;
    settings.FFullLine = true;
    settings.PhoneBook = "/home/erika/Kontakte.vcf";
    settings.CountryCode = "43";
    settings.AreaCode = "1";
    settings.LineFormat = TLineFormat::Modem;
    settings.OwnNumbers = "030 732456, 0171 2345678";
    save();

    TSettings fresh;
    LoadSettings(iniPath, fresh);

    EXPECT_TRUE(fresh.FFullLine);
    EXPECT_TRUE(fresh.NotifyCalls);
    EXPECT_EQ(fresh.PhoneBook, "/home/erika/Kontakte.vcf");
    EXPECT_EQ(fresh.CountryCode, "43");
    EXPECT_EQ(fresh.AreaCode, "1");
    EXPECT_EQ(fresh.LineFormat, TLineFormat::Modem);
    EXPECT_EQ(fresh.OwnNumbers, "030 732456, 0171 2345678");
    EXPECT_EQ(fresh.CallsFileName, "/var/log/anrufe.txt");
    EXPECT_EQ(fresh.Port.Databits, 7);
    EXPECT_EQ(fresh.Port.StopBits, 20);
    EXPECT_EQ(fresh.Port.Baudrate, 9600);
    EXPECT_EQ(fresh.Port.Parity, p_Even);
    EXPECT_EQ(fresh.Port.Comport, Com9);
    EXPECT_EQ(fresh.MemoFormLeft, 10);
    EXPECT_EQ(fresh.MemoFormTop, -20);
    EXPECT_EQ(fresh.MemoFormWidth, 300);
    EXPECT_EQ(fresh.MemoFormHeight, 200);
    EXPECT_EQ(fresh.MemoFont.Name(), "Arial");
    EXPECT_EQ(fresh.MemoFont.Color(), clHighlight);
    EXPECT_EQ(fresh.MemoFont.Size(), 12);
    EXPECT_EQ(fresh.MemoFont.Pitch(), fpVariable);
    EXPECT_EQ(fresh.MemoFont.Style(), style);
}

TEST_F(SettingsTest, FullLineIsAnyNonZeroNumberAndIsWrittenAsADigit) {
    // Any non-zero number counts as true, hex with "0x" included. On save the value is always
    // written back as 1 or 0.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"2", true}, {"0x1", true}, {"1", true}, {"0", false}, {"ja", false},
    };
    for (const auto& [text, expected] : cases) {
        store("[General]\nFullLine=" + text + "\n");
        // Reset before each load so a true left by the previous row cannot carry over.
        settings.FFullLine = false;
        load();
        EXPECT_EQ(settings.FFullLine, expected) << text;
        save();
        EXPECT_NE(stored().find(std::string("FullLine=") + (expected ? "1\n" : "0\n")), std::string::npos) << text;
    }
}

TEST_F(SettingsTest, PortValuesKeepTheirLowByteOrTheCurrentValue) {
    // "$E100" is hex for 57600. "7 Bit" and an empty value keep the current 5 and 10. 258 and 257
    // keep only their low byte, 2 and 1, which give p_Even and Com2.
    store("[ComPort]\nBaudrate=$E100\nDataBits=7 Bit\nStopBits=\nParity=258\nComport=257\n");
    port.Databits = 5;
    load();
    EXPECT_EQ(port.Baudrate, 57600);
    EXPECT_EQ(port.Databits, 5);
    EXPECT_EQ(port.StopBits, 10);
    EXPECT_EQ(port.Parity, p_Even);
    EXPECT_EQ(port.Comport, Com2);
}

TEST_F(SettingsTest, EmptyOrMissingCallsFile) {
    // An empty value is kept as an empty name, unlike a missing key, which gives the default next
    // to the settings file.
    store("[General]\nCallsFile=\n");
    load();
    EXPECT_EQ(settings.CallsFileName, "");

    store("[General]\n");
    load();
    EXPECT_EQ(settings.CallsFileName, dir.filePath("Kalvorin.txt").toStdString());

    // A settings file without an extension, or a hidden one, gets ".txt" added.
    for (const std::string name : {"settings", ".kalvorin"}) {
        LoadSettings(dir.filePath(QString::fromStdString(name)).toStdString(), settings);
        EXPECT_EQ(settings.CallsFileName, dir.filePath(QString::fromStdString(name + ".txt")).toStdString());
    }
}

TEST_F(SettingsTest, FontFaceAndStyle) {
    // An empty face name keeps the current "Own Face". Style 5 sets bold and underline only. The
    // color number loads as clWindowText.
    store("[MemoForm]\nFontFaceName=\nFontStyle=5\nFontColor=-2147483640\n");
    settings.MemoFont.setName("Own Face");
    load();
    EXPECT_EQ(settings.MemoFont.Name(), "Own Face");
    EXPECT_EQ(settings.MemoFont.Color(), clWindowText);
    EXPECT_TRUE(settings.MemoFont.Style().contains(fsBold));
    EXPECT_TRUE(settings.MemoFont.Style().contains(fsUnderline));
    EXPECT_FALSE(settings.MemoFont.Style().contains(fsItalic));
    EXPECT_FALSE(settings.MemoFont.Style().contains(fsStrikeOut));

    // 16 sets none of the four styles, so the style comes back empty.
    store("[MemoForm]\nFontStyle=16\n");
    load();
    EXPECT_TRUE(settings.MemoFont.Style().empty());
}

TEST_F(SettingsTest, PortsSectionPointsPortsAtDevicesAndIsLeftAlone) {
    // Keys match regardless of case and spacing around "=". Comment lines are allowed, and ports
    // not listed keep their default device.
    const std::string ports =
        "[Ports]\n"
        "; the adapter\n"
        "COM1 = /dev/ttyUSB0\n"
        "com3=/dev/serial/by-id/usb-FTDI_FT232R-if00-port0\n";
    store(ports);
    load();
    EXPECT_EQ(settings.PortDevices.DevicePath("COM1:"), "/dev/ttyUSB0");
    EXPECT_EQ(settings.PortDevices.DevicePath("COM2:"), "/dev/ttyS1");
    EXPECT_EQ(settings.PortDevices.DevicePath("COM3:"), "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0");

    save();
    // Saving keeps the [Ports] section byte for byte, comment included, ahead of a blank line and
    // [General].
    EXPECT_TRUE(stored().starts_with(ports + "\n[General]\n")) << stored();
}

TEST_F(SettingsTest, SettingsInAMissingFolderGiveDefaultsThenTheWriteError) {
    const std::string missing = dir.filePath("gone/Kalvorin.ini").toStdString();
    // Loading from a missing folder is not an error and gives the defaults.
    LoadSettings(missing, settings);
    EXPECT_EQ(port.Comport, Com2);
    EXPECT_EQ(settings.MemoFont.Name(), "Courier New");
    try {
        // Saving there fails with EIniFileException, naming the path in its message.
        SaveSettings(missing, settings);
        FAIL() << "no error";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(std::string(e.what()), "In " + missing + " kann nicht geschrieben werden");
    }
}

}  // namespace
