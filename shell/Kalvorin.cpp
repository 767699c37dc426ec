#include "shell/Kalvorin.h"

#include "logger/CmdLine.h"
#include "platform/Files.h"
#include "platform/TerminationSignals.h"
#include "rtl/PathText.h"
#include "rtl/StderrLine.h"
#include "shell/SingleInstance.h"
#include "shell/uMain.h"
#include "ui/AppIcon.h"
#include "ui/Messages.h"
#include "ui/Program.h"
#include "ui/Unattended.h"

#include <QDialog>
#include <QFile>
#include <QTimer>

#include <utility>

TKalvorin::TKalvorin(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Kalvorin"));
    // Window titles are the captions alone; the desktop file name still lets
    // window managers group the program's windows.
    setDesktopFileName(QStringLiteral("Kalvorin"));
    LoadGermanQtTexts();
    setWindowIcon(applicationIcon());
    // The program lives in the notification area: closing a window (the
    // calls window, a dialog) never ends it.
    setQuitOnLastWindowClosed(false);
}

bool TKalvorin::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowException(std::current_exception());
        return false;
    }
}

// Received data keep being handed over while a message box is open; a cause
// that persists must not stack one box on the other.
void TKalvorin::reportPortHandlerError(const std::exception_ptr& error) {
    if (showingPortError_)
        return;
    showingPortError_ = true;
    ShowException(error);
    showingPortError_ = false;
}

namespace {

void closeModalWindows() {
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        if (QApplication::activeModalWidget() == modal)
            break;  // it refuses: leave it to the end of the loops
    }
}

// The arguments Qt left: its own options (-platform, -style, ...) are
// taken, not ignored. Back to the bytes they came as.
std::vector<std::string> argumentsLeftByQt() {
    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    std::vector<std::string> bytes;
    for (const QString& argument : arguments)
        bytes.push_back(QFile::encodeName(argument).toStdString());
    return bytes;
}

// An argument the program does not know (a typo in an autostart line) is
// ignored, but not silently: which settings file is used then is said too.
void reportIgnoredArguments(const std::string& iniFileName) {
    const std::vector<std::string> ignored = ParseCommandLine(argumentsLeftByQt()).ignored;
    for (const std::string& argument : ignored)
        rtl::ReportOnStderr(
            QString(QStringLiteral("Argument „%1“ wird ignoriert.").arg(rtl::pathToText(argument))).toStdString());
    if (!ignored.empty() && !iniFileName.empty())
        rtl::ReportOnStderr(
            QString(QStringLiteral("Einstellungsdatei: %1").arg(rtl::pathToText(iniFileName))).toStdString());
}

// The save at the end replaces the settings file by a plain file: a FIFO or
// a device named as the settings file would be gone. Empty when the name is
// fine (a file that does not exist yet is).
QString settingsFileRefusal(const std::string& iniFileName) {
    if (iniFileName.empty() || !platform::pathExists(iniFileName) || platform::isRegularFile(iniFileName))
        return {};
    return QStringLiteral(
               "Die Einstellungsdatei %1 ist keine gewöhnliche Datei (sondern etwa eine FIFO, ein Ordner "
               "oder ein Gerät); das Programm startet nicht.")
        .arg(rtl::pathToText(iniFileName));
}

}  // namespace

bool TKalvorin::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && widget->isModal())
            QMetaObject::invokeMethod(this, &closeModalWindows, Qt::QueuedConnection);
    }
    return QApplication::eventFilter(watched, event);
}

void TKalvorin::endBySignal(TTrayForm& form) {
    if (endingBySignal_)
        return;
    endingBySignal_ = true;
    SetUnattended(true);
    installEventFilter(this);
    closeModalWindows();
    guarded([&] { form.Beenden1Click(); })();
    // Also before the main loop runs (quit() would be lost then), and from
    // inside the loops of dialogs: every loop ends.
    exit(0);
}

int TKalvorin::Run() {
    auto form = std::make_unique<TTrayForm>();
    form->Core().SetPortErrorHook([this](std::exception_ptr error) {
        if (error)
            reportPortHandlerError(error);
    });
    connect(form.get(), &TTrayForm::closed, this, &QCoreApplication::quit);
    // A logout, Ctrl-C or `kill` ends the program like "&Beenden".
    platform::TerminationSignals terminationSignals;
    connect(&terminationSignals, &platform::TerminationSignals::received, this,
            [this, form = form.get()] { endBySignal(*form); });

    guarded([&] { form->FormCreate(); })();
    const std::string& iniFileName = form->Core().IniFileName();
    // The start said why (its settings folder could not be made); the
    // logger runs on, and the end tells a service manager it ran without.
    const bool withoutSettings = iniFileName.empty();
    reportIgnoredArguments(iniFileName);
    if (const QString refusal = settingsFileRefusal(iniFileName); !refusal.isEmpty()) {
        if (HasDisplay())
            ShowMessage(refusal);
        else
            rtl::ReportOnStderr(QString(refusal).toStdString());  // a box nobody sees would wait for ever
        return 1;
    }
    // A second start with the same settings file shows the first one's
    // calls window and ends, before it touches the port or the settings.
    TSingleInstance instance(iniFileName);
    if (!iniFileName.empty()) {
        if (const auto outcome = instance.Claim(); outcome != TSingleInstance::Outcome::First)
            return outcome == TSingleInstance::Outcome::HandedOver ? 0 : 1;
    }
    connect(&instance, &TSingleInstance::showRequested, form.get(),
            guarded([form = form.get()] { form->SecondStartClick(); }));
    // Without a display nobody could answer the setup dialog: a device that
    // is not there yet is waited for, as after an unplug.
    form->Core().SetWaitForDevice(!HasDisplay());
    QTimer::singleShot(0, form.get(), guarded([form = form.get()] {
                           form->ShowWithoutTray();
                           form->FormShow();
                       }));
    const int exitCode = endingBySignal_ ? 0 : exec();
    form->DestroyCallsWindow();
    guarded([&] { form->FormDestroy(); })();
    form.reset();  // the port closes if still open and its thread ends
    return exitCode != 0 ? exitCode : withoutSettings ? 1 : 0;
}
