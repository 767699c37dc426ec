// The tray form: the program's hidden main form, with the tray icon and its
// menu. It holds the logger core (port, calls file, settings) and the calls
// window while one is open, and wires the windows to the core.
#pragma once

#include "logger/LoggerCore.h"
#include "shell/TrayClicks.h"

#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMenu;
class TCallNotifier;
class TDesktopNotifications;
struct TCallNotice;
class TMemoForm;
struct TSetupNote;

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

    // Parses the command line (the process's own unless `arguments` are
    // given), resolves the settings path and loads the settings.
    void FormCreate(const std::optional<std::vector<std::string>>& arguments = std::nullopt);
    void FormShow();
    void FormClose();
    void FormDestroy();

    void Anrufe1Click();
    // "Anrufe &melden": call notifications on or off.
    void AnrufeMelden1Click(bool on);
    // "Mit der &Sitzung starten": the desktop starts this logger, with its
    // settings file, at the next login; unticked, no longer.
    void MitDerSitzung1Click(bool on);
    void Einstellungen1Click();
    void Beenden1Click();
    void Hilfe1Click();
    void Info1Click();
    // The program was started again with the same settings file: the calls
    // window comes to the front, restored if minimised. Without a display
    // nobody would see it, and a long calls file would only cost memory and
    // time: it is not built then.
    void SecondStartClick();
    // A click on a call's desktop notification: the same.
    void NotificationClick();

    void HideOwnerWindow();
    // On a desktop without a notification area the program would show
    // nothing at all: the calls window opens instead, with the menu's other
    // commands, and stderr says so. Run by the logger that goes on, not by a
    // second start that hands over and ends.
    void ShowWithoutTray();

    TLoggerCore& Core() { return core_; }
    // The open calls window, or null.
    TMemoForm* CallsWindow() const;
    // At tear-down: the calls window goes without its close handler, so its
    // placement stays as last stored.
    void DestroyCallsWindow();

private:
    TLoggerCore core_;

public:
    QMenu* PopupMenu;
    QSystemTrayIcon* TrayIcon;
    // The tray menu without "&Anrufe...", for the calls window when there
    // is no notification area.
    QMenu* ProgramMenu;
    TCallNotifier* CallNotifier;
    // The desktop's notification service, which shows the calls where the
    // session bus has it.
    TDesktopNotifications* Notifications;

signals:
    // "&Beenden" was chosen (or the process was asked to end): the port is
    // closed and the event loop may end.
    void closed();

private:
    // Opens the port; a stored setting the line refused is reported. A port
    // that does not open leaves its reason in portFailure_.
    bool openPort();
    // Why the last Open failed, in German: the malformed network address
    // and what is wrong with it, or the device's failure and its remedy.
    QString openFailureReason() const;
    // The setup dialog on the settings' line values, which then go into the
    // port's fields as well: a choice cut short by a text that is no number
    // keeps what was read before it. `note` shows under the fields. True
    // when the user confirmed.
    bool setupPort(const TSetupNote& note);
    void openCallsWindow();
    void bringBackCallsWindow();
    void buildPopupMenu();
    void activateTrayIcon();
    void TrayIconActivated(QSystemTrayIcon::ActivationReason reason);
    void TrayMessageClicked();
    void showCallNotice(const TCallNotice& notice);
    void showInTray(const TCallNotice& notice);

    std::unique_ptr<Ui::TTrayForm> ui_;
    TrayClicks FTrayClicks = TrayClicks::SingleAndDouble;
    // A click on the message waits for the end of its event; a click on the
    // icon in the same event cancels it.
    bool messageClickPending_ = false;
    bool iconClickInProgress_ = false;
    // Why the port did not open at the last try, with the remedy, told when
    // it was tried (the settings may name another port since); empty once
    // it opened.
    QString portFailure_;
    // Frees itself when closed.
    QPointer<TMemoForm> memoForm_;
};
