#include "shell/Kalvorin.h"

#include "calls/MemoFrm.h"
#include "platform/TerminationSignals.h"
#include "serial/uComPort.h"
#include "ui/AppIcon.h"
#include "ui/HelpViewer.h"
#include "ui/Messages.h"
#include "shell/uMain.h"

#include <QTimer>

TKalvorin::TKalvorin(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Kalvorin"));
    setApplicationDisplayName(Title());
    setWindowIcon(applicationIcon());
    // The program lives in the notification area: closing a window (the
    // calls window, a dialog) never ends it.
    setQuitOnLastWindowClosed(false);
    tComPort::setDispatchHook([this](std::exception_ptr error) {
        if (error)
            reportPortHandlerError(error);
    });
}

void TKalvorin::HelpContents() {
    ShowHelpContents(HelpFile());
}

void TKalvorin::HelpContext(int topic) {
    ShowHelpTopic(HelpFile(), topic);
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

int TKalvorin::Run() {
    auto form = std::make_unique<TTrayForm>();
    connect(form.get(), &TTrayForm::closed, this, &QCoreApplication::quit);
    // A logout, Ctrl-C or `kill` ends the program like "&Beenden".
    platform::TerminationSignals terminationSignals;
    connect(&terminationSignals, &platform::TerminationSignals::received, form.get(),
            guarded([form = form.get()] { form->Beenden1Click(); }));

    guarded([&] { form->FormCreate(); })();
    QTimer::singleShot(0, form.get(), &TTrayForm::FormShow);
    const int exitCode = exec();
    delete MemoForm;  // without its close handler: the placement stays as last stored
    guarded([&] { form->FormDestroy(); })();
    form.reset();  // the port closes if still open and its thread ends
    return exitCode;
}
