// Call notifications through the desktop's own notification service
// (org.freedesktop.Notifications on the session bus: GNOME, KDE Plasma,
// Xfce, also where there is no notification area).
//
// A burst of calls keeps to one notification: a notice raised for the calls
// that came during the pause after another one replaces that one while the
// desktop still shows it, and counts the calls the replaced one stood for;
// once the desktop has closed it (the user dismissed it, it expired) the
// next notice is a new one and counts only what it has not shown yet.
//
// Nothing here waits for the bus: each request is answered later, at most
// one is under way, and a notice whose request gets no id back (the service
// is gone, or it does not answer in time) is handed back for the tray.
#pragma once

#include "shell/CallNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// What one Notify request says; the program's name, icon and default action
// are the same in every one.
struct TNotifyRequest {
    uint ReplacesId = 0;  // 0: a new notification
    QString Summary;
    QString Body;
    bool operator==(const TNotifyRequest&) const = default;
};

// Which requests go out for which notices, and what the service's answers
// and signals mean; the sending itself is handed in.
class TDesktopNotifier : public QObject {
    Q_OBJECT
public:
    // Sends one request; its answer comes back through Answered or Failed.
    using Sender = std::function<void(const TNotifyRequest& request)>;

    explicit TDesktopNotifier(Sender send, QObject* parent = nullptr);

    void Show(const TCallNotice& notice);
    // The answer to the request under way: the id the service shows it under.
    void Answered(uint id);
    // The request under way got no id: its notice, and any that waited for
    // it, come back through undelivered.
    void Failed();
    // The service closed one of its notifications.
    void Closed(uint id);
    void ActionInvoked(uint id, const QString& action);
    // The service that shows the notifications is another one now (or none):
    // the ids of the old one mean nothing.
    void Forget();
    // Whether the service takes markup in the body (its capabilities say
    // so): the received line is then escaped, shown as it came.
    void SetBodyMarkup(bool markup) { bodyMarkup_ = markup; }
    // The notification that stands for the latest calls, 0 for none.
    uint Current() const { return currentId_; }

signals:
    // The user clicked a call notification.
    void callsWindowRequested();
    // Undelivered calls, as one notice.
    void undelivered(const TCallNotice& notice);

private:
    void send(const TCallNotice& notice);
    QString bodyOf(const TCallNotice& notice) const;

    Sender send_;
    bool bodyMarkup_ = false;
    std::optional<TCallNotice> underWay_;
    int underWayStandsFor_ = 0;  // calls, once shown
    // Raised while a request was under way; they go out as one after it.
    std::optional<TCallNotice> waiting_;
    uint currentId_ = 0;
    int currentStandsFor_ = 0;  // calls
    QSet<uint> shownIds_;       // ours that the service still shows
};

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
    void Show(const TCallNotice& notice) { notifier_.Show(notice); }
    TDesktopNotifier& Notifier() { return notifier_; }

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

    TDesktopNotifier notifier_;
    std::optional<QDBusConnection> bus_;
    // Parent of what belongs to the attached bus: replaced with it, so that
    // an answer from an earlier bus reaches nobody.
    std::unique_ptr<QObject> busScope_;
    bool enabled_ = false;
    bool present_ = false;
    QImage icon_;
    std::chrono::milliseconds answerTimeout_{10000};
};
