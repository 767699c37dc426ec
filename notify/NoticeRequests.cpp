#include "notify/NoticeRequests.h"

#include <utility>

namespace {

// One notice for two: the newer one, standing for the older one's calls too.
TCallNotice joined(const TCallNotice& older, TCallNotice newer) {
    newer.Earlier += older.Earlier + 1;
    newer.Merged = older.Merged;
    return newer;
}

// The few characters the notification markup gives a meaning.
QString escapedMarkup(QString text) {
    return text.replace('&', QStringLiteral("&amp;"))
        .replace('<', QStringLiteral("&lt;"))
        .replace('>', QStringLiteral("&gt;"));
}

}  // namespace

TNoticeRequests::TNoticeRequests(Sender send, QObject* parent) : QObject(parent), send_(std::move(send)) {}

void TNoticeRequests::Show(const TCallNotice& notice) {
    if (underWay_) {
        waiting_ = waiting_ ? joined(*waiting_, notice) : notice;
        return;
    }
    send(notice);
}

void TNoticeRequests::send(const TCallNotice& notice) {
    TCallNotice shown = notice;
    uint replaces = 0;
    if (notice.Merged && currentId_ != 0) {
        replaces = currentId_;
        shown.Earlier += currentStandsFor_;
    }
    underWay_ = notice;
    underWayStandsFor_ = shown.Earlier + 1;
    send_(TNotifyRequest{replaces, shown.Title, bodyOf(shown)});
}

QString TNoticeRequests::bodyOf(const TCallNotice& notice) const {
    return bodyMarkup_ ? escapedMarkup(notice.Text()) : notice.Text();
}

void TNoticeRequests::Answered(uint id) {
    if (!underWay_)
        return;
    underWay_.reset();
    currentId_ = id;
    currentStandsFor_ = underWayStandsFor_;
    shownIds_.insert(id);
    if (waiting_)
        send(*std::exchange(waiting_, std::nullopt));
}

void TNoticeRequests::Failed() {
    if (!underWay_)
        return;
    const TCallNotice back = waiting_ ? joined(*underWay_, *waiting_) : *underWay_;
    underWay_.reset();
    waiting_.reset();
    emit undelivered(back);
}

void TNoticeRequests::Closed(uint id) {
    shownIds_.remove(id);
    if (id != currentId_)
        return;
    currentId_ = 0;
    currentStandsFor_ = 0;
}

void TNoticeRequests::ActionInvoked(uint id, const QString& action) {
    if (action == kDefaultAction && shownIds_.contains(id))
        emit callsWindowRequested();
}

void TNoticeRequests::Forget() {
    currentId_ = 0;
    currentStandsFor_ = 0;
    shownIds_.clear();
}
