#include "shell/uMain.h"

#include "about/aboutdlg.h"
#include "calls/MemoFrm.h"
#include "calls/XMemo.h"
#include "shell/CmdLine.h"
#include "shell/Kalvorin.h"
#include "ui_uMain.h"
#include "platform/FilePath.h"
#include "platform/Font.h"
#include "platform/IniFile.h"
#include "platform/SerialNames.h"
#include "serial/uComPort.h"

#include <QGuiApplication>
#include <QMenu>

#include <cstdio>
#include <utility>

namespace {

const std::string kGeneral = "General";
const std::string kComPort = "ComPort";
const std::string kMemoForm = "MemoForm";
const std::string kPorts = "Ports";
const std::string kFontPrefix = "Font";
constexpr int kPortCount = 9;

uint8_t lowByte(int32_t value) { return static_cast<uint8_t>(value & 0xFF); }

// The device each port name stands for; a missing key keeps the default.
void loadPortDevices(const TIniFile& ini) {
    for (int number = 1; number <= kPortCount; ++number)
        platform::setSerialDevicePath(number, ini.ReadString(kPorts, "COM" + std::to_string(number), ""));
}

}  // namespace

bool ReadIniFont(const TIniFile& ini, const std::string& section, const std::string& prefix, TFont& font) {
    const std::string faceName = ini.ReadString(section, prefix + "FaceName", "Courier New");
    if (!faceName.empty())
        font.setName(faceName);
    font.setColor(ini.ReadInteger(section, prefix + "Color", 0));
    font.setSize(ini.ReadInteger(section, prefix + "Size", 10));
    font.setPitch(static_cast<TFontPitch>(lowByte(ini.ReadInteger(section, prefix + "Pitch", 0))));
    font.setStyle(TFontStyles::FromBits(ini.ReadInteger(section, prefix + "Style", 0)));
    return !faceName.empty();
}

void WriteIniFont(TIniFile& ini, const std::string& section, const std::string& prefix, const TFont& font) {
    ini.WriteString(section, prefix + "FaceName", font.Name());
    ini.WriteInteger(section, prefix + "Color", font.Color());
    ini.WriteInteger(section, prefix + "Size", font.Size());
    ini.WriteInteger(section, prefix + "Pitch", font.Pitch());
    ini.WriteInteger(section, prefix + "Style", font.Style().Bits());
}

void LoadSettings(const std::string& iniFileName, bool& fullLine, tComPort& comPort) {
    const TIniFile ini(iniFileName);
    CallsFileName = ini.ReadString(kGeneral, "CallsFile", platform::changeFileExt(iniFileName, ".txt"));
    fullLine = ini.ReadBool(kGeneral, "FullLine", fullLine);

    loadPortDevices(ini);
    comPort.setDatabits(ini.ReadInteger(kComPort, "DataBits", comPort.Databits()));
    comPort.setStopBits(ini.ReadInteger(kComPort, "StopBits", comPort.StopBits()));
    comPort.setBaudrate(ini.ReadInteger(kComPort, "Baudrate", comPort.Baudrate()));
    comPort.setParity(static_cast<tParity>(lowByte(ini.ReadInteger(kComPort, "Parity", comPort.Parity()))));
    comPort.setComport(static_cast<tPort>(lowByte(ini.ReadInteger(kComPort, "Comport", comPort.Comport()))));

    MemoFormLeft = ini.ReadInteger(kMemoForm, "Left", 0);
    MemoFormTop = ini.ReadInteger(kMemoForm, "Top", 0);
    MemoFormWidth = ini.ReadInteger(kMemoForm, "Width", 0);
    MemoFormHeight = ini.ReadInteger(kMemoForm, "Height", 0);
    ReadIniFont(ini, kMemoForm, kFontPrefix, *MemoFont);
}

void SaveSettings(const std::string& iniFileName, bool fullLine, const tComPort& comPort) {
    TIniFile ini(iniFileName);
    ini.WriteString(kGeneral, "CallsFile", CallsFileName);
    ini.WriteBool(kGeneral, "FullLine", fullLine);

    ini.WriteInteger(kComPort, "DataBits", comPort.Databits());
    ini.WriteInteger(kComPort, "StopBits", comPort.StopBits());
    ini.WriteInteger(kComPort, "Baudrate", comPort.Baudrate());
    ini.WriteInteger(kComPort, "Parity", comPort.Parity());
    ini.WriteInteger(kComPort, "Comport", comPort.Comport());

    ini.WriteInteger(kMemoForm, "Left", MemoFormLeft);
    ini.WriteInteger(kMemoForm, "Top", MemoFormTop);
    ini.WriteInteger(kMemoForm, "Width", MemoFormWidth);
    ini.WriteInteger(kMemoForm, "Height", MemoFormHeight);
    WriteIniFont(ini, kMemoForm, kFontPrefix, *MemoFont);
}

// ---- the tray form -------------------------------------------------------

TTrayForm* TrayForm = nullptr;

TTrayForm::TTrayForm() : ui_(std::make_unique<Ui::TTrayForm>()) {
    TrayForm = this;
    ui_->setupUi(this);
    ComPort = new tComPort(this);
    ComPort->setObjectName(QStringLiteral("ComPort"));
    ComPort->setOnDataAvail([this](QObject* sender, int32_t inBound) { ComPortDataAvail(sender, inBound); });
    buildPopupMenu();
    TrayIcon = new QSystemTrayIcon(this);
    TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    TrayIcon->setContextMenu(PopupMenu);
    TrayIcon->setToolTip(windowTitle());
    connect(TrayIcon, &QSystemTrayIcon::activated, this, &TTrayForm::TrayIconActivated);
}

TTrayForm::~TTrayForm() {
    TrayForm = nullptr;
}

void TTrayForm::buildPopupMenu() {
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    PopupMenu->addAction(ui_->Anrufe1);
    PopupMenu->addAction(ui_->Einstellungen1);
    PopupMenu->addAction(ui_->Beenden1);
    PopupMenu->addSeparator()->setObjectName(QStringLiteral("N1"));
    PopupMenu->addAction(ui_->Hilfe1);
    PopupMenu->addAction(ui_->Info1);
    connect(ui_->Anrufe1, &QAction::triggered, this, &TTrayForm::Anrufe1Click);
    connect(ui_->Einstellungen1, &QAction::triggered, this, &TTrayForm::Einstellungen1Click);
    connect(ui_->Beenden1, &QAction::triggered, this, &TTrayForm::Beenden1Click);
    connect(ui_->Hilfe1, &QAction::triggered, this, &TTrayForm::Hilfe1Click);
    connect(ui_->Info1, &QAction::triggered, this, &TTrayForm::Info1Click);
}

void TTrayForm::FormCreate() {
    TrayIcon->setIcon(QGuiApplication::windowIcon());
    TrayIcon->setToolTip(QGuiApplication::applicationDisplayName());
    activateTrayIcon();
    FFullLine = false;
    MemoFont = new TFont;
    FIniFileName = TCommandLineHandler().IniName();
    LoadSettings(FIniFileName, FFullLine, *ComPort);
}

void TTrayForm::activateTrayIcon() {
    // Without a notification area the program still logs; Qt docks the icon
    // by itself should one appear later.
    static bool told = false;
    if (!QSystemTrayIcon::isSystemTrayAvailable() && !told) {
        std::fputs("Marbelin: kein Infobereich vorhanden; das Programm läuft ohne Symbol weiter.\n", stderr);
        told = true;
    }
    TrayIcon->show();
}

void TTrayForm::FormShow() {
    HideOwnerWindow();
    if (ComPort->Open() == 0)
        return;
    while (ComPort->Setup()) {
        if (ComPort->Open() == 0)
            return;
        ShowMessage(QStringLiteral("Der angegebene Comport kann nicht geöffnet werden!"));
    }
}

void TTrayForm::FormClose() {
    ComPort->Close();
}

void TTrayForm::FormDestroy() {
    // The font goes on every path, once the save has used it.
    struct FontRelease {
        ~FontRelease() { delete std::exchange(MemoFont, nullptr); }
    } releaseFont;
    // After a failed start-up there is no settings path, and nothing was
    // loaded that could be saved.
    if (!FIniFileName.empty())
        SaveSettings(FIniFileName, FFullLine, *ComPort);
}

void TTrayForm::Anrufe1Click() {
    raise();
    if (MemoForm == nullptr) {
        new TMemoForm;  // frees itself when closed
        MemoForm->ApplyStoredPlacement();
        if (MemoFont != nullptr)
            MemoForm->ApplyFont(*MemoFont);
        MemoForm->show();
    }
    // To the front as it is: not moved, not restored from the task bar.
    MemoForm->raise();
    MemoForm->activateWindow();
}

void TTrayForm::Einstellungen1Click() {
    raise();
    ComPort->Setup();
    HideOwnerWindow();
}

void TTrayForm::Beenden1Click() {
    FormClose();
    emit closed();
}

void TTrayForm::Hilfe1Click() {
    TKalvorin::HelpContents();
}

void TTrayForm::Info1Click() {
    ShowAboutBox();
    HideOwnerWindow();
}

void TTrayForm::TrayIconActivated(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick)
        Anrufe1Click();
}

void TTrayForm::ComPortDataAvail(QObject*, int32_t inBound) {
    const auto read = [this](char* buffer, uint16_t count) { return ComPort->Read(buffer, count); };
    const auto showLine = [](const std::string& line) {
        if (MemoForm != nullptr)
            MemoForm->CallsMemo->Lines.Add(line);
    };
    received_.ComPortDataAvail(inBound, read, FFullLine, showLine);
}
