// Which requests go to the desktop's notification service for which call
// notices. Each call has a notification of its own, which its later notices
// replace while the desktop shows it; nothing else ever replaces it.
// A burst of text lines keeps to one notification: a notice raised for the
// lines that came during the pause after another one replaces that one
// while the desktop still shows it, and counts the lines the replaced one
// stood for; once the desktop has closed it (the user dismissed it, it
// expired) the next notice is a new one and counts only what it has not
// shown yet. At most one request is under way; a notice whose request gets
// no id back is handed back for the tray.
#pragma once

#include "notify/CallNotifier.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <optional>
#include <utility>

// What one Notify request says; the program's name, icon and default action
// are the same in every one.
struct TNotifyRequest {
    TNotifyRequest(uint replacesId = 0, QString summary = {}, QString body = {}, QString category = {},
                   bool resident = false)
        : ReplacesId(replacesId),
          Summary(std::move(summary)),
          Body(std::move(body)),
          Category(std::move(category)),
          Resident(resident) {}

    uint ReplacesId = 0;  // 0: a new notification
    QString Summary;
    QString Body;
    QString Category;       // the "category" hint; empty: none
    bool Resident = false;  // never expires: the user closes it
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
    // The notification that stands for the latest text lines, 0 for none.
    uint Current() const { return currentId_; }

signals:
    // The user clicked a call notification.
    void callsWindowRequested();
    // What did not reach the service: text lines as one notice, each call
    // on its own.
    void undelivered(const TCallNotice& notice);

private:
    void wait(const TCallNotice& notice);
    void send(const TCallNotice& notice);
    void sendNextWaiting();
    QString bodyOf(const TCallNotice& notice) const;

    Sender send_;
    bool bodyMarkup_ = false;
    std::optional<TCallNotice> underWay_;
    int underWayStandsFor_ = 0;  // calls, once shown
    // Raised while a request was under way; they go out after it, text
    // lines as one.
    std::deque<TCallNotice> waiting_;
    // Text lines: the notification that stands for the latest of them.
    uint currentId_ = 0;
    int currentStandsFor_ = 0;  // lines
    // The notification each call shows under, while the service shows it.
    QHash<QString, uint> callIds_;
    QSet<uint> shownIds_;  // ours that the service still shows
};
