// Call notifications through the desktop's own notification service
// (org.freedesktop.Notifications on the session bus: GNOME, KDE Plasma,
// Xfce, also where there is no notification area).
//
// Nothing here waits for the bus: each request is answered later, and a
// notice whose request gets no id back (the service is gone, or it does not
// answer in time) is handed back for the tray (see TNoticeRequests).
#pragma once

#include "notify/NoticeRequests.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QImage>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

// The session bus's side: finds out whether the service is there, sends
// the requests with the program's name, icon and default action, and
// passes the service's answers and signals on to the notifier.
class TDesktopNotifications : public QObject {
    Q_OBJECT
public:
    explicit TDesktopNotifications(QObject* parent = nullptr);
    ~TDesktopNotifications() override;

    // Talks to the service on `bus` from now on.
    void Attach(const QDBusConnection& bus);
    // On: asks the service whether it is there, and what it takes. Off: the
    // notification that shows goes.
    void SetEnabled(bool enabled);
    // Whether the service answered, or appeared on the bus, since it last
    // failed a request.
    bool Present() const { return present_; }
    // Hands a notice to the service; only when it is Present.
    void Show(const TCallNotice& notice) { requests_.Show(notice); }
    TNoticeRequests& Requests() { return requests_; }

    // Tests let a silent service fail sooner.
    void setAnswerTimeout(std::chrono::milliseconds timeout) { answerTimeout_ = timeout; }

private slots:
    // Signals of the service; the bus names them by their D-Bus signatures.
    void serviceActionInvoked(uint id, const QString& action);
    void serviceNotificationClosed(uint id, uint reason);

private:
    void ask();
    void send(const TNotifyRequest& request);
    void close(uint id);
    void ownerChanged(const QString& newOwner);
    using AnswerHandler = void (TDesktopNotifications::*)(const QDBusPendingCall& call);
    // Sends `message`; its answer, or the failure, goes to `handler` later.
    void callThenHandAnswerTo(const QDBusMessage& message, AnswerHandler handler);
    void answerArrived(const QDBusPendingCall& call);
    void capabilitiesArrived(const QDBusPendingCall& call);
    // An error that says the service is not there, or not for us.
    void noteFailure(const class QDBusError& error);

    TNoticeRequests requests_;
    std::optional<QDBusConnection> bus_;
    // Parent of what belongs to the attached bus: replaced with it, so that
    // an answer from an earlier bus reaches nobody.
    std::unique_ptr<QObject> busScope_;
    bool enabled_ = false;
    bool present_ = false;
    QImage icon_;
    std::chrono::milliseconds answerTimeout_{10000};
};
