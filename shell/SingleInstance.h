// One logger per settings file. The first start holds a lock file and
// listens on a local socket, both named after the settings file's canonical
// path, in the user's runtime folder; a later start with the same file asks
// it to show its calls window and ends. A start with another settings file
// runs beside it.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <chrono>
#include <string>

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    explicit TSingleInstance(const std::string& iniFileName);
    ~TSingleInstance() override;

    enum class Outcome {
        First,       // this is the logger of the settings file (or it cannot tell, and runs)
        HandedOver,  // another one runs and was asked to show itself
        NoAnswer,    // another one runs but did not answer in time
    };

    // Decides at once, for starts at the same moment too: the lock goes to
    // exactly one of them. A socket or lock file left behind by a killed
    // program does not count. Says on stderr what a hand-over did.
    Outcome Claim();

    // The socket's path, from the settings file's canonical path; empty when
    // there is no private runtime folder.
    static QString SocketPath(const std::string& iniFileName);

    // How long a later start waits for the running one's answer.
    static constexpr std::chrono::milliseconds kAnswerTimeout{2000};
    // The longest request a client may send; a longer one ends its connection.
    static constexpr qint64 kMaxRequestSize = 4096;

signals:
    void showRequested();

private:
    bool lock();
    Outcome handOver();
    void serve();

    std::string iniFileName_;
    QString socketPath_;
    int lockFd_ = -1;
    QLocalServer server_;
};
