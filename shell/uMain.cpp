#include "shell/uMain.h"

#include "about/aboutdlg.h"
#include "calls/MemoFrm.h"
#include "logger/CmdLine.h"
#include "logger/IniHelp.h"
#include "notify/CallNotifier.h"
#include "notify/DesktopNotifications.h"
#include "phonebook/PhoneBook.h"
#include "records/TextNumbers.h"
#include "rtl/StderrLine.h"
#include "serial/PortDiagnosis.h"
#include "setup/uComdlg.h"
#include "shell/Autostart.h"
#include "shell/TrayClicks.h"
#include "ui/HelpViewer.h"
#include "ui/Messages.h"
#include "ui/Program.h"
#include "ui_uMain.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>

#include <utility>

TTrayForm::TTrayForm() : ui_(std::make_unique<Ui::TTrayForm>()) {
    ui_->setupUi(this);
    buildPopupMenu();
    TrayIcon = new QSystemTrayIcon(this);
    TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    TrayIcon->setContextMenu(PopupMenu);
    TrayIcon->setToolTip(windowTitle());
    Notifications = new TDesktopNotifications(this);
    CallNotifier = new TCallNotifier([this](const TCallNotice& notice) { showCallNotice(notice); }, this);
    connect(&Notifications->Requests(), &TNoticeRequests::undelivered, this,
            guarded([this](const TCallNotice& notice) { showInTray(notice); }));
    connect(&Notifications->Requests(), &TNoticeRequests::callsWindowRequested, this,
            guarded([this] { NotificationClick(); }));
    CallNotifier->SetCallerNames([this](const TCallEvent& event) {
        const std::shared_ptr<const TPhoneBook> book = core_.PhoneBook();
        return event.kind == TCallEvent::Kind::TextLine ? NamesInText(*book, event.text, core_.OwnNumbers())
                                                        : NamesOfCaller(*book, event.number, core_.OwnNumbers());
    });
    connect(&core_, &TLoggerCore::phoneBookFailed, this, guarded([](const QString& message) { ShowMessage(message); }));
    connect(&core_, &TLoggerCore::callEvent, CallNotifier,
            guarded([this](const TCallEvent& event) { CallNotifier->CallEvent(event); }));
    connect(TrayIcon, &QSystemTrayIcon::messageClicked, this, guarded([this] { TrayMessageClicked(); }));
    connect(TrayIcon, &QSystemTrayIcon::activated, this,
            guarded([this](QSystemTrayIcon::ActivationReason reason) { TrayIconActivated(reason); }));
}

TTrayForm::~TTrayForm() = default;

void TTrayForm::buildPopupMenu() {
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    PopupMenu->addAction(ui_->Anrufe1);
    PopupMenu->addAction(ui_->AnrufeMelden1);
    PopupMenu->addAction(ui_->MitDerSitzung1);
    PopupMenu->addAction(ui_->Einstellungen1);
    PopupMenu->addAction(ui_->Beenden1);
    PopupMenu->addSeparator()->setObjectName(QStringLiteral("N1"));
    PopupMenu->addAction(ui_->Hilfe1);
    PopupMenu->addAction(ui_->Info1);
    connect(ui_->Anrufe1, &QAction::triggered, this, guarded([this] { Anrufe1Click(); }));
    connect(ui_->AnrufeMelden1, &QAction::toggled, this, guarded([this](bool on) { AnrufeMelden1Click(on); }));
    // Only the user's choice writes the entry; FormCreate shows what is there.
    connect(ui_->MitDerSitzung1, &QAction::triggered, this, guarded([this](bool on) { MitDerSitzung1Click(on); }));
    connect(ui_->Einstellungen1, &QAction::triggered, this, guarded([this] { Einstellungen1Click(); }));
    connect(ui_->Beenden1, &QAction::triggered, this, guarded([this] { Beenden1Click(); }));
    connect(ui_->Hilfe1, &QAction::triggered, this, guarded([this] { Hilfe1Click(); }));
    connect(ui_->Info1, &QAction::triggered, this, guarded([this] { Info1Click(); }));

    ProgramMenu = new QMenu(this);
    ProgramMenu->setObjectName(QStringLiteral("ProgramMenu"));
    ProgramMenu->addActions(
        {ui_->AnrufeMelden1, ui_->MitDerSitzung1, ui_->Einstellungen1, ui_->Info1, ui_->Hilfe1, ui_->Beenden1});
}

void TTrayForm::FormCreate(const std::optional<std::vector<std::string>>& arguments) {
    TrayIcon->setIcon(QGuiApplication::windowIcon());
    TrayIcon->setToolTip(ProgramTitle());
    activateTrayIcon();
    DetectTrayClicks(QDBusConnection::sessionBus(), this, [this](TrayClicks clicks) { FTrayClicks = clicks; });
    const TCommandLineHandler commandLine = arguments ? TCommandLineHandler(*arguments) : TCommandLineHandler();
    core_.LoadSettings(commandLine.IniName());
    Notifications->Attach(QDBusConnection::sessionBus());
    // Turns the notifier on through its handler.
    ui_->AnrufeMelden1->setChecked(core_.Settings().NotifyCalls);
    ui_->MitDerSitzung1->setChecked(AutostartEnabled(core_.IniFileName()));
}

void TTrayForm::activateTrayIcon() {
    // Without a notification area the program still logs; Qt docks the icon
    // by itself should one appear later.
    TrayIcon->show();
}

void TTrayForm::FormShow() {
    HideOwnerWindow();
    if (openPort()) {
        if (const TPortState port = core_.PortState(); port.DeviceAway)
            rtl::ReportOnStderr(port.Name + " " + port.Path + " ist nicht da; das Programm wartet auf das Gerät.");
        return;
    }
    // Without a display the dialog below is seen by nobody: say it here.
    rtl::ReportOnStderr(core_.PortState().Name + " kann nicht geöffnet werden. " + portFailure_.toStdString());
    // Each round the dialog says why the last try failed.
    while (setupPort({.reason = portFailure_, .whenChanged = {}})) {
        if (openPort())
            return;
        ShowMessage(QStringLiteral("Der angegebene Comport kann nicht geöffnet werden!\n") + portFailure_);
    }
}

QString TTrayForm::openFailureReason() const {
    const TPortState port = core_.PortState();
    if (!port.AddressProblem.empty())
        return QString::fromStdString(DescribeMalformedAddress(port.Path, port.AddressProblem));
    return QString::fromStdString(DescribeOpenFailure(port.Path, port.LastOpenError.error()));
}

bool TTrayForm::openPort() {
    if (core_.OpenPort() != 0) {
        portFailure_ = openFailureReason();
        return false;
    }
    portFailure_.clear();
    const TPortState port = core_.PortState();
    if (!port.SettingsRefusal.empty())
        ShowMessage(QStringLiteral("Die Einstellung %1 nimmt der Comport nicht an; die übrigen Einstellungen gelten.")
                        .arg(QString::fromStdString(port.SettingsRefusal)));
    if (const std::string shared = port.Network ? std::string() : DescribeSharedDevice(port.Path); !shared.empty())
        ShowMessage(QString::fromStdString(shared));
    return true;
}

bool TTrayForm::setupPort(const TSetupNote& note) {
    const bool confirmed = Setup(core_.Settings().Port, core_.Settings().PortDevices, note);
    core_.StorePortSettings();
    return confirmed;
}

void TTrayForm::FormClose() {
    core_.ClosePort();
}

void TTrayForm::FormDestroy() {
    core_.FlushAtEnd();
    core_.SaveSettings();
}

void TTrayForm::HideOwnerWindow() {
    ::HideOwnerWindow();
}

void TTrayForm::Anrufe1Click() {
    raise();
    if (memoForm_ == nullptr)
        openCallsWindow();
    // To the front as it is: not moved, not restored from the task bar.
    memoForm_->raise();
    memoForm_->activateWindow();
}

void TTrayForm::openCallsWindow() {
    memoForm_ = new TMemoForm(core_);
    connect(&core_, &TLoggerCore::lineCompleted, memoForm_,
            guarded([form = memoForm_.data()](const std::string& line) { form->AddLine(line); }));
    memoForm_->ApplyStoredPlacement();
    memoForm_->ApplyFont();
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        memoForm_->SetProgramMenu(ProgramMenu);
    memoForm_->show();
}

TMemoForm* TTrayForm::CallsWindow() const {
    return memoForm_;
}

void TTrayForm::DestroyCallsWindow() {
    delete memoForm_.data();
}

void TTrayForm::ShowWithoutTray() {
    if (QSystemTrayIcon::isSystemTrayAvailable())
        return;
    rtl::ReportOnStderr("kein Infobereich vorhanden; das Programm läuft ohne Symbol weiter.");
    // Without a display nobody would see the window either, and it would
    // only cost memory and time for every line.
    if (HasDisplay())
        Anrufe1Click();
}

void TTrayForm::MitDerSitzung1Click(bool on) {
    try {
        SetAutostart(core_.IniFileName(), on);
    } catch (...) {
        ui_->MitDerSitzung1->setChecked(AutostartEnabled(core_.IniFileName()));
        throw;
    }
}

void TTrayForm::AnrufeMelden1Click(bool on) {
    core_.Settings().NotifyCalls = on;
    CallNotifier->SetEnabled(on);
    Notifications->SetEnabled(on);
}

// The desktop's notification service where the session bus has one (also
// without a notification area), else the tray icon's balloon.
void TTrayForm::showCallNotice(const TCallNotice& notice) {
    if (Notifications->Present())
        Notifications->Show(notice);
    else
        showInTray(notice);
}

// A balloon cannot change once shown: a call's update (answered) shows none.
void TTrayForm::showInTray(const TCallNotice& notice) {
    if (QSystemTrayIcon::isSystemTrayAvailable() && !notice.Update)
        TrayIcon->showMessage(notice.Title, notice.Text());
}

void TTrayForm::Einstellungen1Click() {
    raise();
    // The program opens the port only at start: values chosen here count
    // from the next one, and a port that did not open stays closed till then.
    setupPort({.reason = core_.PortState().Open ? QString() : portFailure_,
               .whenChanged = QStringLiteral("Die neuen Werte gelten ab dem nächsten Programmstart.")});
    HideOwnerWindow();
}

void TTrayForm::Beenden1Click() {
    FormClose();
    emit closed();
}

void TTrayForm::Hilfe1Click() {
    ShowHelpContents(ProgramHelpFile());
}

void TTrayForm::Info1Click() {
    // A start that could not make its settings folder still names the file.
    const std::string& iniFileName = core_.IniFileName();
    ShowAboutBox(iniFileName.empty() ? BareIniFileName() : iniFileName);
    HideOwnerWindow();
}

// Qt's tray icon, like the Windows one, also reports a click on the icon
// itself as a click on the message while one shows, within the same mouse
// event as the icon's own activation. Only a click on the message opens the
// calls window: the decision waits until that event is done, and an
// activation of the icon in it wins (a right click still opens the menu).
void TTrayForm::TrayMessageClicked() {
    if (iconClickInProgress_)
        return;
    messageClickPending_ = true;
    QTimer::singleShot(0, this, guarded([this] {
                           if (std::exchange(messageClickPending_, false))
                               Anrufe1Click();
                       }));
}

void TTrayForm::TrayIconActivated(QSystemTrayIcon::ActivationReason reason) {
    messageClickPending_ = false;
    iconClickInProgress_ = true;
    QTimer::singleShot(0, this, [this] { iconClickInProgress_ = false; });
    if (OpensCallsWindow(reason, FTrayClicks))
        Anrufe1Click();
}

void TTrayForm::SecondStartClick() {
    bringBackCallsWindow();
}

// On a desktop without a tray the notification is the only way back to a
// minimised calls window.
void TTrayForm::NotificationClick() {
    bringBackCallsWindow();
}

void TTrayForm::bringBackCallsWindow() {
    // Without a display nobody would see a new window; one already open
    // (a test's, a display that went away) is still brought back.
    if (!HasDisplay() && memoForm_ == nullptr)
        return;
    Anrufe1Click();
    // The user asked to see it: a minimised window comes back.
    memoForm_->setWindowState(memoForm_->windowState() & ~Qt::WindowMinimized);
    memoForm_->show();
    memoForm_->raise();
    memoForm_->activateWindow();
}
