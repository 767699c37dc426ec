// The tray form: the program's hidden main form, with the serial port, the
// tray icon and its menu; and its settings, loaded once at start-up and
// saved once at the end.
#pragma once

#include "shell/ReceivedData.h"

#include <QSystemTrayIcon>
#include <QWidget>

#include <memory>
#include <string>

class QMenu;
class TFont;
class TIniFile;
class tComPort;

namespace Ui {
class TTrayForm;
}

// Fills whole-line mode, the port's settings and device paths, the calls
// file name, the calls window's placement and MemoFont from the settings
// file. What the file does not hold keeps its current value (for the calls
// file: the settings path with ".txt"). Never fails.
void LoadSettings(const std::string& iniFileName, bool& fullLine, tComPort& comPort);

// Writes every key, whether changed or not. The "Ports" section is the
// user's and is left alone. Throws EIniFileException at the first key that
// cannot be written.
void SaveSettings(const std::string& iniFileName, bool fullLine, const tComPort& comPort);

// The font under the five keys `prefix` + "FaceName", "Color", "Size",
// "Pitch" and "Style". An empty face name leaves the font's own; the result
// tells whether one was there.
bool ReadIniFont(const TIniFile& ini, const std::string& section, const std::string& prefix, TFont& font);
void WriteIniFont(TIniFile& ini, const std::string& section, const std::string& prefix, const TFont& font);

class TTrayForm : public QWidget {
    Q_OBJECT
public:
    // Builds the form's components; FormCreate runs separately, so that an
    // error in it reaches the application's error handler.
    TTrayForm();
    ~TTrayForm() override;

    void FormCreate();
    void FormShow();
    void FormClose();
    void FormDestroy();

    void Anrufe1Click();
    void Einstellungen1Click();
    void Beenden1Click();
    void Hilfe1Click();
    void Info1Click();
    void ComPortDataAvail(QObject* sender, int32_t inBound);

    // On Linux no separate application window carries a taskbar button, so
    // there is nothing to hide; the call stays where the program's windows
    // come and go.
    void HideOwnerWindow() {}

    tComPort* ComPort;
    QMenu* PopupMenu;
    QSystemTrayIcon* TrayIcon;
    bool FFullLine = false;
    std::string FIniFileName;

    const TReceivedData& ReceivedData() const { return received_; }
    // The calls window's commands go through it, so that they queue behind
    // received bytes that are still waiting for the file.
    TCallsFile& CallsFile() { return callsFile_; }

signals:
    // "&Beenden" was chosen (or the process was asked to end): the port is
    // closed and the event loop may end.
    void closed();

private:
    void buildPopupMenu();
    void activateTrayIcon();
    void TrayIconActivated(QSystemTrayIcon::ActivationReason reason);

    std::unique_ptr<Ui::TTrayForm> ui_;
    TCallsFile callsFile_;
    TReceivedData received_{callsFile_};
};

// The tray form while it exists.
extern TTrayForm* TrayForm;
