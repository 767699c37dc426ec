#include "shell/Kalvorin.h"

#include "platform/TerminationSignals.h"
#include "serial/uComPort.h"
#include "shell/SingleInstance.h"
#include "shell/uMain.h"
#include "ui/AppIcon.h"
#include "ui/Messages.h"

#include <QDialog>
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
    tComPort::setDispatchHook([this](std::exception_ptr error) {
        if (error)
            reportPortHandlerError(error);
    });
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
    connect(form.get(), &TTrayForm::closed, this, &QCoreApplication::quit);
    // A logout, Ctrl-C or `kill` ends the program like "&Beenden".
    platform::TerminationSignals terminationSignals;
    platform::ignoreBrokenPipes();  // a calls file that is a FIFO may lose its reader
    connect(&terminationSignals, &platform::TerminationSignals::received, this,
            [this, form = form.get()] { endBySignal(*form); });

    guarded([&] { form->FormCreate(); })();
    // A second start with the same settings file shows the first one's
    // calls window and ends, before it touches the port or the settings.
    const std::string& iniFileName = form->Core().IniFileName();
    TSingleInstance instance(iniFileName);
    if (!iniFileName.empty()) {
        if (const auto outcome = instance.Claim(); outcome != TSingleInstance::Outcome::First)
            return outcome == TSingleInstance::Outcome::HandedOver ? 0 : 1;
    }
    connect(&instance, &TSingleInstance::showRequested, form.get(),
            guarded([form = form.get()] { form->SecondStartClick(); }));
    QTimer::singleShot(0, form.get(), guarded([form = form.get()] {
                           form->ShowWithoutTray();
                           form->FormShow();
                       }));
    const int exitCode = endingBySignal_ ? 0 : exec();
    form->DestroyCallsWindow();
    guarded([&] { form->FormDestroy(); })();
    form.reset();  // the port closes if still open and its thread ends
    return exitCode;
}
