#include "shell/TrayClicks.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

}  // namespace

TrayClicks DetectTrayClicks() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(kWatcherService))
        return TrayClicks::SingleAndDouble;
    QDBusInterface watcher(kWatcherService, QStringLiteral("/StatusNotifierWatcher"), kWatcherService, bus);
    return watcher.property("IsStatusNotifierHostRegistered").toBool() ? TrayClicks::SingleOnly
                                                                       : TrayClicks::SingleAndDouble;
}

bool OpensCallsWindow(QSystemTrayIcon::ActivationReason reason, TrayClicks clicks) {
    return reason == QSystemTrayIcon::DoubleClick ||
           (clicks == TrayClicks::SingleOnly && reason == QSystemTrayIcon::Trigger);
}
