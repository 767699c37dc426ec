#include "shell/uMain.h"

#include "about/aboutdlg.h"
#include "calls/MemoFrm.h"
#include "calls/XMemo.h"
#include "logger/CmdLine.h"
#include "logger/Settings.h"
#include "rtl/Font.h"
#include "serial/PortDiagnosis.h"
#include "serial/uComPort.h"
#include "setup/uComdlg.h"
#include "shell/CallNotifier.h"
#include "shell/TrayClicks.h"
#include "ui/HelpViewer.h"
#include "ui/Messages.h"
#include "ui_uMain.h"

#include <QGuiApplication>
#include <QMenu>

#include <cstdio>
#include <utility>

// ---- the tray form -------------------------------------------------------

TTrayForm* TrayForm = nullptr;

TTrayForm::TTrayForm() : ui_(std::make_unique<Ui::TTrayForm>()) {
    TrayForm = this;
    ui_->setupUi(this);
    tComPort::setSetupDialog(SetupComPort);
    ComPort->setObjectName(QStringLiteral("ComPort"));
    ComPort->setOnDataAvail([this](QObject* sender, int32_t inBound) { ComPortDataAvail(sender, inBound); });
    buildPopupMenu();
    TrayIcon = new QSystemTrayIcon(this);
    TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    TrayIcon->setContextMenu(PopupMenu);
    TrayIcon->setToolTip(windowTitle());
    CallNotifier =
        new TCallNotifier([this](const QString& title, const QString& text) { TrayIcon->showMessage(title, text); },
                          this);
    connect(TrayIcon, &QSystemTrayIcon::messageClicked, this, guarded([this] { Anrufe1Click(); }));
    connect(TrayIcon, &QSystemTrayIcon::activated, this,
            guarded([this](QSystemTrayIcon::ActivationReason reason) { TrayIconActivated(reason); }));
}

TTrayForm::~TTrayForm() {
    TrayForm = nullptr;
}

void TTrayForm::buildPopupMenu() {
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    PopupMenu->addAction(ui_->Anrufe1);
    // Notifications need the notification area: without one the item is absent.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        PopupMenu->addAction(ui_->AnrufeMelden1);
    PopupMenu->addAction(ui_->Einstellungen1);
    PopupMenu->addAction(ui_->Beenden1);
    PopupMenu->addSeparator()->setObjectName(QStringLiteral("N1"));
    PopupMenu->addAction(ui_->Hilfe1);
    PopupMenu->addAction(ui_->Info1);
    connect(ui_->Anrufe1, &QAction::triggered, this, guarded([this] { Anrufe1Click(); }));
    connect(ui_->AnrufeMelden1, &QAction::toggled, this, guarded([this](bool on) { AnrufeMelden1Click(on); }));
    connect(ui_->Einstellungen1, &QAction::triggered, this, guarded([this] { Einstellungen1Click(); }));
    connect(ui_->Beenden1, &QAction::triggered, this, guarded([this] { Beenden1Click(); }));
    connect(ui_->Hilfe1, &QAction::triggered, this, guarded([this] { Hilfe1Click(); }));
    connect(ui_->Info1, &QAction::triggered, this, guarded([this] { Info1Click(); }));

    ProgramMenu = new QMenu(this);
    ProgramMenu->setObjectName(QStringLiteral("ProgramMenu"));
    ProgramMenu->addActions({ui_->Einstellungen1, ui_->Info1, ui_->Hilfe1, ui_->Beenden1});
}

void TTrayForm::FormCreate() {
    TrayIcon->setIcon(QGuiApplication::windowIcon());
    TrayIcon->setToolTip(ProgramTitle());
    activateTrayIcon();
    FTrayClicks = DetectTrayClicks();
    FFullLine = false;
    MemoFont = new TFont;
    FIniFileName = TCommandLineHandler().IniName();
    core_.LoadSettings();
    ui_->AnrufeMelden1->setChecked(NotifyCalls);  // turns the notifier on through its handler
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
    if (openPort())
        return;
    // Without a display the dialog below is seen by nobody: say it here.
    ReportOnStderr(QStringLiteral("%1 kann nicht geöffnet werden. %2")
                       .arg(QString::fromStdString(ComPort->DeviceName()), openFailureReason()));
    while (ComPort->Setup()) {
        if (openPort())
            return;
        ShowMessage(QStringLiteral("Der angegebene Comport kann nicht geöffnet werden!\n") + openFailureReason());
    }
}

QString TTrayForm::openFailureReason() const {
    return QString::fromStdString(DescribeOpenFailure(ComPort->DevicePath(), ComPort->LastOpenError().error()));
}

bool TTrayForm::openPort() {
    if (ComPort->Open() != 0)
        return false;
    if (const std::string& refusal = ComPort->SettingsRefusal(); !refusal.empty())
        ShowMessage(QStringLiteral("Die Einstellung %1 nimmt der Comport nicht an; die übrigen Einstellungen gelten.")
                        .arg(QString::fromStdString(refusal)));
    if (const std::string shared = DescribeSharedDevice(ComPort->DevicePath()); !shared.empty())
        ShowMessage(QString::fromStdString(shared));
    return true;
}

void TTrayForm::FormClose() {
    ComPort->Close();
}

void TTrayForm::FormDestroy() {
    // The font goes on every path, once the save has used it.
    struct FontRelease {
        ~FontRelease() { delete std::exchange(MemoFont, nullptr); }
    } releaseFont;
    core_.FlushAtEnd();
    core_.SaveSettings();
}

void TTrayForm::HideOwnerWindow() {
    ::HideOwnerWindow();
}

void TTrayForm::Anrufe1Click() {
    raise();
    if (MemoForm == nullptr) {
        new TMemoForm(core_);  // frees itself when closed
        MemoForm->ApplyStoredPlacement();
        if (MemoFont != nullptr)
            MemoForm->ApplyFont(*MemoFont);
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            MemoForm->SetProgramMenu(ProgramMenu);
        MemoForm->show();
    }
    // To the front as it is: not moved, not restored from the task bar.
    MemoForm->raise();
    MemoForm->activateWindow();
}

void TTrayForm::ShowWithoutTray() {
    // Without a display at all (a service, a headless run) nobody would see
    // the window either, and it would only cost time for every line.
    const QString platform = QGuiApplication::platformName();
    if (!QSystemTrayIcon::isSystemTrayAvailable() && platform != u"offscreen" && platform != u"minimal")
        Anrufe1Click();
}

void TTrayForm::AnrufeMelden1Click(bool on) {
    NotifyCalls = on;
    CallNotifier->SetEnabled(on && QSystemTrayIcon::isSystemTrayAvailable());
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
    ShowHelpContents(ProgramHelpFile());
}

void TTrayForm::Info1Click() {
    ShowAboutBox();
    HideOwnerWindow();
}

void TTrayForm::TrayIconActivated(QSystemTrayIcon::ActivationReason reason) {
    if (OpensCallsWindow(reason, FTrayClicks))
        Anrufe1Click();
}

void TTrayForm::ComPortDataAvail(QObject*, int32_t inBound) {
    core_.ReceiveData(inBound, [this](const std::string& line) {
        if (MemoForm != nullptr)
            MemoForm->CallsMemo->Lines.Add(line);
        CallNotifier->LineCompleted(line);
    });
}
