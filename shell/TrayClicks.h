// How the notification area reports clicks on the icon. Trays that speak
// StatusNotifierItem (KDE Plasma, GNOME with the AppIndicator extension,
// newer XFCE panels) report a single activation and never a double click;
// the old XEmbed trays report both.
#pragma once

#include <QSystemTrayIcon>

enum class TrayClicks { SingleAndDouble, SingleOnly };

// Asks the session bus whether a StatusNotifierItem host is there: Qt then
// puts the icon into it rather than into an XEmbed tray.
TrayClicks DetectTrayClicks();

// Whether an activation opens the calls window: the double click, or where
// the tray knows no double click, the single one.
bool OpensCallsWindow(QSystemTrayIcon::ActivationReason reason, TrayClicks clicks);
