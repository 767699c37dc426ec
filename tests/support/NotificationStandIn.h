// The desktop's notification service played by tests/notifyd on a session
// bus of the test's own: what the program sent, and the user's clicks.
#pragma once

#include "tests/support/SessionBus.h"

#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <chrono>
#include <vector>

class NotificationStandIn {
public:
    // A bus of its own in `folder`, and the service on it; `silent`: it takes
    // Notify calls and never answers them.
    explicit NotificationStandIn(const QString& folder, bool silent = false);
    ~NotificationStandIn();
    NotificationStandIn(const NotificationStandIn&) = delete;
    NotificationStandIn& operator=(const NotificationStandIn&) = delete;

    const QString& busAddress() const { return bus_.address(); }
    // Every call the service took so far, in order: Notify calls with
    // "id", "replaces_id", "summary", "body", "actions", "app_icon",
    // "desktop_entry", "image"; CloseNotification calls with "close".
    std::vector<QJsonObject> calls() const;
    // Waits until the service took `count` calls (running the event loop).
    bool waitForCalls(size_t count, std::chrono::milliseconds timeout) const;
    // The user clicks notification `id` (action "default") or dismisses it.
    void click(uint id);
    void dismiss(uint id);

private:
    testing_support::PrivateSessionBus bus_;
    QString record_;
    QProcess service_;
};
