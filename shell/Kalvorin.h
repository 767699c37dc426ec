// The application object: the default error handler, and the run from
// start-up to tear-down.
#pragma once

#include <QApplication>
#include <QString>

#include <exception>

class TKalvorin : public QApplication {
    Q_OBJECT
public:
    TKalvorin(int& argc, char** argv);

    // The default error handler: an exception that leaves an event handler
    // is shown in a message box, and the program goes on.
    bool notify(QObject* receiver, QEvent* event) override;

    // Start-up, the event loop, tear-down. Returns the exit code.
    int Run();

protected:
    // While the program ends unattended, a modal window that opens is
    // closed again at once.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reportPortHandlerError(const std::exception_ptr& error);
    // A termination signal: end now, from whatever dialog or box runs.
    void endBySignal(class TTrayForm& form);

    bool showingPortError_ = false;
    bool endingBySignal_ = false;
};
