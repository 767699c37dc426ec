#include "tests/support/SessionBus.h"

#include "tests/support/Files.h"

#include <QDir>

#include <gtest/gtest.h>

namespace testing_support {

namespace {

// Anyone on this bus may own any name and talk to anyone: it is the test's.
QByteArray configuration(const QString& folder) {
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:dir=" +
           QFile::encodeName(folder) +
           "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

}  // namespace

PrivateSessionBus::PrivateSessionBus(const QString& folder) {
    const QString config = QDir(folder).filePath(QStringLiteral("session-bus.conf"));
    writeFile(config, configuration(folder));
    // --nofork keeps the daemon as this QProcess's own child so terminate reaches it;
    // --print-address=1 writes the address to standard output, read below.
    daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                                                  QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    if (!daemon_.waitForStarted(10000)) {
        ADD_FAILURE() << "dbus-daemon does not start (scripts/install-deps.sh installs it): "
                      << daemon_.errorString().toStdString();
        return;
    }
    // Waits in steps of up to ten seconds until a whole line is buffered; a timeout ends the loop
    // with whatever has arrived.
    while (!daemon_.canReadLine() && daemon_.waitForReadyRead(10000)) {
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    if (address_.isEmpty())
        ADD_FAILURE() << "dbus-daemon names no address: " << daemon_.readAllStandardError().toStdString();
}

PrivateSessionBus::~PrivateSessionBus() {
    daemon_.terminate();
    if (!daemon_.waitForFinished(5000))
        daemon_.kill();
    daemon_.waitForFinished(5000);
}

}  // namespace testing_support
