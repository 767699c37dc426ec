// Which requests go to the desktop's notification service for which call
// notices. A burst of calls keeps to one notification: a notice raised for
// the calls that came during the pause after another one replaces that one
// while the desktop still shows it, and counts the calls the replaced one
// stood for; once the desktop has closed it (the user dismissed it, it
// expired) the next notice is a new one and counts only what it has not
// shown yet. At most one request is under way; a notice whose request gets
// no id back is handed back for the tray.
#pragma once

#include "notify/CallNotifier.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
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
class TNoticeRequests : public QObject {
    Q_OBJECT
public:
    // Sends one request; its answer comes back through Answered or Failed.
    using Sender = std::function<void(const TNotifyRequest& request)>;
    // The action a click on the notification itself invokes.
    static inline const QString kDefaultAction = QStringLiteral("default");

    explicit TNoticeRequests(Sender send, QObject* parent = nullptr);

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
