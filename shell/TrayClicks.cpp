/*
 * Finds out, without blocking, whether a StatusNotifierItem host is registered on the session bus,
 * and decides which tray activation opens the calls window. DetectTrayClicks sends an asynchronous
 * Properties.Get to the watcher and calls `answer` only when the reply succeeds and is true.
 * OpensCallsWindow combines the activation reason with the value the caller holds, which
 * SingleOnly may later replace.
 */
#include "shell/TrayClicks.h"

#include "ui/Messages.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <utility>

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

}  // namespace

void DetectTrayClicks(const QDBusConnection& bus, QObject* context, std::function<void(TrayClicks)> answer) {
    // Without a connection no call is made and `answer` is never called, so the caller's value
    // stays as it was.
    if (!bus.isConnected())
        return;
    QDBusMessage get =
        QDBusMessage::createMethodCall(kWatcherService, QStringLiteral("/StatusNotifierWatcher"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    get.setAutoStartService(false);  // no watcher is started for the question
    // The watcher is parented to `context`, so it is destroyed with `context` if `context` goes
    // before the reply.
    auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(get), context);
    QObject::connect(pending, &QDBusPendingCallWatcher::finished, context,
                     guarded([pending, answer = std::move(answer)] {
                         // deleteLater rather than delete, because the watcher is still emitting
                         // finished while this runs.
                         pending->deleteLater();
                         const QDBusPendingReply<QDBusVariant> reply = *pending;
                         // An error reply or a false value leaves `answer` uncalled; it is never
                         // called with SingleAndDouble.
                         if (!reply.isError() && reply.value().variant().toBool())
                             answer(TrayClicks::SingleOnly);
                     }));
}

bool OpensCallsWindow(QSystemTrayIcon::ActivationReason reason, TrayClicks clicks) {
    return reason == QSystemTrayIcon::DoubleClick ||
           (clicks == TrayClicks::SingleOnly && reason == QSystemTrayIcon::Trigger);
}
