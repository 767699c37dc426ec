// SIGTERM, SIGINT and SIGHUP (a logout, Ctrl-C, `kill`) turned into a Qt
// signal, so the program can end as if the user had chosen to quit.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace platform {

// A write to a pipe or FIFO whose reader went away fails with EPIPE instead
// of killing the process with SIGPIPE.
void ignoreBrokenPipes();

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received(int signalNumber);

private:
    void drain();
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace platform
