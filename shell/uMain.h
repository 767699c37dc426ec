// The tray form: the program's hidden main form, with the tray icon and its
// menu. It holds the logger core (port, calls file, settings values) and
// keeps the names by which the rest of the program knows its parts.
#pragma once

#include "logger/LoggerCore.h"
#include "shell/TrayClicks.h"

#include <QSystemTrayIcon>
#include <QWidget>

#include <memory>
#include <string>

class QMenu;
class TCallNotifier;
class tComPort;

namespace Ui {
class TTrayForm;
}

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
    // "Anrufe &melden": call notifications on or off.
    void AnrufeMelden1Click(bool on);
    void Einstellungen1Click();
    void Beenden1Click();
    void Hilfe1Click();
    void Info1Click();
    void ComPortDataAvail(QObject* sender, int32_t inBound);

    void HideOwnerWindow();
    // On a desktop without a notification area the program would show
    // nothing at all: the calls window opens instead, with the menu's other
    // commands.
    void ShowWithoutTray();

    TLoggerCore& Core() { return core_; }

private:
    TLoggerCore core_;

public:
    tComPort* const ComPort = &core_.ComPort;
    bool& FFullLine = core_.FullLine;
    std::string& FIniFileName = core_.IniFileName;
    QMenu* PopupMenu;
    QSystemTrayIcon* TrayIcon;
    // The tray menu without "&Anrufe...", for the calls window when there
    // is no notification area.
    QMenu* ProgramMenu;
    TCallNotifier* CallNotifier;

signals:
    // "&Beenden" was chosen (or the process was asked to end): the port is
    // closed and the event loop may end.
    void closed();

private:
    // Opens the port; a stored setting the line refused is reported.
    bool openPort();
    QString openFailureReason() const;
    void buildPopupMenu();
    void activateTrayIcon();
    void TrayIconActivated(QSystemTrayIcon::ActivationReason reason);

    std::unique_ptr<Ui::TTrayForm> ui_;
    TrayClicks FTrayClicks = TrayClicks::SingleAndDouble;
};

// The tray form while it exists.
extern TTrayForm* TrayForm;
