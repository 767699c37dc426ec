// Loading and saving the settings: defaults, the odd values users write, and
// the exact file a first run leaves behind.
#include "logger/Settings.h"

#include "logger/CallsFile.h"
#include "rtl/Errors.h"
#include "rtl/Font.h"
#include "serial/uComPort.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        CallsFileName.clear();
        MemoFormLeft = MemoFormTop = MemoFormWidth = MemoFormHeight = 0;
        MemoFont = new TFont;
    }
    void TearDown() override {
        delete MemoFont;
        MemoFont = nullptr;
    }

    void store(const std::string& contents) const { std::ofstream(iniPath, std::ios::binary) << contents; }
    std::string stored() const {
        std::ifstream file(iniPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    void load() { LoadSettings(iniPath, fullLine, port); }

    QTemporaryDir dir;
    const std::string iniPath = dir.filePath("Kalvorin.ini").toStdString();
    bool fullLine = false;
    tComPort port{nullptr};
};

TEST_F(SettingsTest, FirstRunUsesTheDefaultsAndWritesAllSeventeenKeys) {
    load();
    EXPECT_EQ(CallsFileName, dir.filePath("Kalvorin.txt").toStdString());
    EXPECT_FALSE(fullLine);
    EXPECT_EQ(port.Databits(), 8);
    EXPECT_EQ(port.StopBits(), 10);
    EXPECT_EQ(port.Baudrate(), 38400);
    EXPECT_EQ(port.Parity(), p_None);
    EXPECT_EQ(port.Comport(), Com2);
    EXPECT_EQ(MemoFormLeft + MemoFormTop + MemoFormWidth + MemoFormHeight, 0);
    EXPECT_EQ(MemoFont->Name(), "Courier New");
    EXPECT_EQ(MemoFont->Size(), 10);
    EXPECT_EQ(MemoFont->Color(), clBlack);
    EXPECT_EQ(MemoFont->Pitch(), fpDefault);
    EXPECT_TRUE(MemoFont->Style().empty());
    EXPECT_EQ(port.PortDevices().DevicePath("COM2:"), "/dev/ttyS1");

    SaveSettings(iniPath, fullLine, port);
    EXPECT_EQ(stored(),
              "[General]\n"
              "CallsFile=" +
                  CallsFileName +
                  "\n"
                  "FullLine=0\n"
                  "Notify=0\n"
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

TEST_F(SettingsTest, WhatIsSavedIsLoadedAgain) {
    CallsFileName = "/var/log/anrufe.txt";
    port.setBaudrate(9600);
    port.setParity(p_Even);
    port.setComport(Com9);
    port.setStopBits(20);
    port.setDatabits(7);
    MemoFormLeft = 10;
    MemoFormTop = -20;
    MemoFormWidth = 300;
    MemoFormHeight = 200;
    MemoFont->setName("Arial");
    MemoFont->setColor(clHighlight);
    MemoFont->setSize(12);
    MemoFont->setPitch(fpVariable);
    TFontStyles style;
    style.include(fsItalic);
    MemoFont->setStyle(style);
    NotifyCalls = true;
    SaveSettings(iniPath, true, port);
    NotifyCalls = false;

    CallsFileName.clear();
    MemoFormLeft = MemoFormTop = MemoFormWidth = MemoFormHeight = 0;
    *MemoFont = TFont();
    tComPort fresh(nullptr);
    LoadSettings(iniPath, fullLine, fresh);

    EXPECT_TRUE(fullLine);
    EXPECT_TRUE(NotifyCalls);
    NotifyCalls = false;
    EXPECT_EQ(CallsFileName, "/var/log/anrufe.txt");
    EXPECT_EQ(fresh.Databits(), 7);
    EXPECT_EQ(fresh.StopBits(), 20);
    EXPECT_EQ(fresh.Baudrate(), 9600);
    EXPECT_EQ(fresh.Parity(), p_Even);
    EXPECT_EQ(fresh.Comport(), Com9);
    EXPECT_EQ(MemoFormLeft, 10);
    EXPECT_EQ(MemoFormTop, -20);
    EXPECT_EQ(MemoFormWidth, 300);
    EXPECT_EQ(MemoFormHeight, 200);
    EXPECT_EQ(MemoFont->Name(), "Arial");
    EXPECT_EQ(MemoFont->Color(), clHighlight);
    EXPECT_EQ(MemoFont->Size(), 12);
    EXPECT_EQ(MemoFont->Pitch(), fpVariable);
    EXPECT_EQ(MemoFont->Style(), style);
}

TEST_F(SettingsTest, FullLineIsAnyNonZeroNumberAndIsWrittenAsADigit) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"2", true}, {"0x1", true}, {"1", true}, {"0", false}, {"ja", false},
    };
    for (const auto& [text, expected] : cases) {
        store("[General]\nFullLine=" + text + "\n");
        fullLine = false;
        load();
        EXPECT_EQ(fullLine, expected) << text;
        SaveSettings(iniPath, fullLine, port);
        EXPECT_NE(stored().find(std::string("FullLine=") + (expected ? "1\n" : "0\n")), std::string::npos) << text;
    }
}

TEST_F(SettingsTest, PortValuesKeepTheirLowByteOrTheCurrentValue) {
    store("[ComPort]\nBaudrate=$E100\nDataBits=7 Bit\nStopBits=\nParity=258\nComport=257\n");
    port.setDatabits(5);
    load();
    EXPECT_EQ(port.Baudrate(), 57600);
    EXPECT_EQ(port.Databits(), 5);
    EXPECT_EQ(port.StopBits(), 10);
    EXPECT_EQ(port.Parity(), p_Even);
    EXPECT_EQ(port.Comport(), Com2);
}

TEST_F(SettingsTest, EmptyOrMissingCallsFile) {
    store("[General]\nCallsFile=\n");
    load();
    EXPECT_EQ(CallsFileName, "");

    store("[General]\n");
    load();
    EXPECT_EQ(CallsFileName, dir.filePath("Kalvorin.txt").toStdString());

    // A settings file without an extension, or a hidden one, gets ".txt" added.
    for (const std::string name : {"settings", ".kalvorin"}) {
        LoadSettings(dir.filePath(QString::fromStdString(name)).toStdString(), fullLine, port);
        EXPECT_EQ(CallsFileName, dir.filePath(QString::fromStdString(name + ".txt")).toStdString());
    }
}

TEST_F(SettingsTest, FontFaceAndStyle) {
    store("[MemoForm]\nFontFaceName=\nFontStyle=5\nFontColor=-2147483640\n");
    MemoFont->setName("Own Face");
    load();
    EXPECT_EQ(MemoFont->Name(), "Own Face");
    EXPECT_EQ(MemoFont->Color(), clWindowText);
    EXPECT_TRUE(MemoFont->Style().contains(fsBold));
    EXPECT_TRUE(MemoFont->Style().contains(fsUnderline));
    EXPECT_FALSE(MemoFont->Style().contains(fsItalic));
    EXPECT_FALSE(MemoFont->Style().contains(fsStrikeOut));

    store("[MemoForm]\nFontStyle=16\n");
    load();
    EXPECT_TRUE(MemoFont->Style().empty());
}

TEST_F(SettingsTest, PortsSectionPointsPortsAtDevicesAndIsLeftAlone) {
    const std::string ports =
        "[Ports]\n"
        "; the adapter\n"
        "COM1 = /dev/ttyUSB0\n"
        "com3=/dev/serial/by-id/usb-FTDI_FT232R-if00-port0\n";
    store(ports);
    load();
    EXPECT_EQ(port.PortDevices().DevicePath("COM1:"), "/dev/ttyUSB0");
    EXPECT_EQ(port.PortDevices().DevicePath("COM2:"), "/dev/ttyS1");
    EXPECT_EQ(port.PortDevices().DevicePath("COM3:"), "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0");

    SaveSettings(iniPath, fullLine, port);
    EXPECT_TRUE(stored().starts_with(ports + "\n[General]\n")) << stored();
}

TEST_F(SettingsTest, SettingsInAMissingFolderGiveDefaultsThenTheWriteError) {
    const std::string missing = dir.filePath("gone/Kalvorin.ini").toStdString();
    LoadSettings(missing, fullLine, port);
    EXPECT_EQ(port.Comport(), Com2);
    EXPECT_EQ(MemoFont->Name(), "Courier New");
    try {
        SaveSettings(missing, fullLine, port);
        FAIL() << "no error";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(std::string(e.what()), "In " + missing + " kann nicht geschrieben werden");
    }
}

}  // namespace
