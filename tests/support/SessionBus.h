// A session bus of a test's own: a dbus-daemon with its own configuration
// in the test's temporary folder, ended with the object.
#pragma once

#include <QProcess>
#include <QString>

namespace testing_support {

class PrivateSessionBus {
public:
    // Starts the bus; a failure (no dbus-daemon installed) fails the test.
    explicit PrivateSessionBus(const QString& folder);
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // What DBUS_SESSION_BUS_ADDRESS says for it; empty when it did not start.
    const QString& address() const { return address_; }
    // The daemon, to stop it (SIGSTOP: it takes connections and never
    // answers) and let it go on.
    qint64 processId() const { return daemon_.processId(); }

private:
    QProcess daemon_;
    QString address_;
};

}  // namespace testing_support
