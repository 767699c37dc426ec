#include "tests/support/NotificationStandIn.h"

#include "tests/support/PtyPair.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

NotificationStandIn::NotificationStandIn(const QString& folder, bool silent)
    : bus_(folder), record_(QDir(folder).filePath(QStringLiteral("notifications.jsonl"))) {
    // With no bus address the service is never started, and calls() then finds no record file and
    // returns an empty list.
    if (bus_.address().isEmpty())
        return;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_.address());
    service_.setProcessEnvironment(environment);
    service_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{QStringLiteral("--record"), record_};
    if (silent)
        arguments << QStringLiteral("--silent");
    service_.start(QStringLiteral(NOTIFYD_STANDIN_PATH), arguments);
    // Waits in steps of up to ten seconds until a whole line is buffered; a timeout ends the loop,
    // and the check below then sees no "ready".
    while (!service_.canReadLine() && service_.waitForReadyRead(10000)) {
    }
    if (service_.readLine().trimmed() != "ready")
        ADD_FAILURE() << "the stand-in notification service does not start";
}

NotificationStandIn::~NotificationStandIn() {
    service_.closeWriteChannel();  // it ends with its input
    // Gives the service five seconds to exit on its own and kills it otherwise; the second wait
    // reaps the killed process.
    if (!service_.waitForFinished(5000))
        service_.kill();
    service_.waitForFinished(5000);
}

std::vector<QJsonObject> NotificationStandIn::calls() const {
    QFile file(record_);
    std::vector<QJsonObject> calls;
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (line.endsWith('\n'))  // a line still being written waits
            calls.push_back(QJsonDocument::fromJson(line).object());
    }
    return calls;
}

bool NotificationStandIn::waitForCalls(size_t count, std::chrono::milliseconds timeout) const {
    // Rereads the whole record file at each check, so the count includes every complete line
    // written since the last check.
    return testing_support::waitFor([&] { return calls().size() >= count; }, timeout);
}

void NotificationStandIn::click(uint id) {
    service_.write(QStringLiteral("invoke %1 default\n").arg(id).toUtf8());
}

void NotificationStandIn::dismiss(uint id) {
    service_.write(QStringLiteral("close %1\n").arg(id).toUtf8());
}
