// How the notification area reports clicks on the icon. Trays that speak
// StatusNotifierItem (KDE Plasma, GNOME with the AppIndicator extension,
// newer XFCE panels) report a single activation and never a double click;
// the old XEmbed trays report both.
#pragma once

#include <QSystemTrayIcon>

#include <functional>

class QDBusConnection;
class QObject;

enum class TrayClicks { SingleAndDouble, SingleOnly };

// Asks `bus` whether a StatusNotifierItem host is there (Qt then puts the
// icon into it rather than into an XEmbed tray), without waiting for the
// answer: a watcher that hangs must not hold up the start. `answer` gets
// SingleOnly once the bus says so, while `context` lives; until then, and
// without a bus or a watcher, the old trays' way stands.
void DetectTrayClicks(const QDBusConnection& bus, QObject* context, std::function<void(TrayClicks)> answer);

// Whether an activation opens the calls window: the double click, or where
// the tray knows no double click, the single one.
bool OpensCallsWindow(QSystemTrayIcon::ActivationReason reason, TrayClicks clicks);
