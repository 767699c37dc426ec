// One logger per settings file. The first start listens on a local socket
// named after the settings file's canonical path, in the user's runtime
// folder; a later start with the same file asks it to show its calls window
// and ends. A start with another settings file runs beside it.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <string>

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    explicit TSingleInstance(const std::string& iniFileName);

    // True for the first logger of the settings file, which then listens;
    // false when another one runs and was asked to show itself. A socket
    // left behind by a killed program does not count.
    bool Claim();

    // The socket's path, from the settings file's canonical path.
    static QString SocketPath(const std::string& iniFileName);

signals:
    void showRequested();

private:
    void serve();

    QString socketPath_;
    QLocalServer server_;
};
