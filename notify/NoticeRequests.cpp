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
        wait(notice);
        return;
    }
    send(notice);
}

// Text lines that wait go out as one; a call's newer notice takes the place
// of its older one; different calls never mix.
void TNoticeRequests::wait(const TCallNotice& notice) {
    if (notice.CallKey.empty()) {
        if (!waiting_.empty() && waiting_.back().CallKey.empty())
            waiting_.back() = joined(waiting_.back(), notice);
        else
            waiting_.push_back(notice);
        return;
    }
    for (TCallNotice& waiting : waiting_) {
        if (waiting.CallKey != notice.CallKey)
            continue;
        const bool raises = !waiting.Update;
        waiting = notice;
        waiting.Update = waiting.Update && !raises;
        return;
    }
    waiting_.push_back(notice);
}

void TNoticeRequests::send(const TCallNotice& notice) {
    if (!notice.CallKey.empty()) {
        const uint replaces = callIds_.value(QString::fromStdString(notice.CallKey), 0);
        if (notice.Update && replaces == 0) {
            sendNextWaiting();  // the call's notification is gone: an update alone raises none
            return;
        }
        underWay_ = notice;
        send_(TNotifyRequest{replaces, notice.Title, bodyOf(notice), notice.Category, notice.Resident});
        return;
    }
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

void TNoticeRequests::sendNextWaiting() {
    if (waiting_.empty())
        return;
    const TCallNotice next = waiting_.front();
    waiting_.pop_front();
    send(next);
}

QString TNoticeRequests::bodyOf(const TCallNotice& notice) const {
    return bodyMarkup_ ? escapedMarkup(notice.Text()) : notice.Text();
}

void TNoticeRequests::Answered(uint id) {
    if (!underWay_)
        return;
    if (!underWay_->CallKey.empty()) {
        callIds_.insert(QString::fromStdString(underWay_->CallKey), id);
    } else {
        currentId_ = id;
        currentStandsFor_ = underWayStandsFor_;
    }
    underWay_.reset();
    shownIds_.insert(id);
    sendNextWaiting();
}

// What did not go out comes back as the tray shows it: the waiting text
// lines as one notice, each call's notice on its own.
void TNoticeRequests::Failed() {
    if (!underWay_)
        return;
    std::deque<TCallNotice> back;
    back.swap(waiting_);
    back.push_front(*underWay_);
    underWay_.reset();
    std::vector<TCallNotice> returned;
    for (const TCallNotice& notice : back) {
        if (notice.CallKey.empty() && !returned.empty() && returned.back().CallKey.empty())
            returned.back() = joined(returned.back(), notice);
        else
            returned.push_back(notice);
    }
    for (const TCallNotice& notice : returned)
        emit undelivered(notice);
}

void TNoticeRequests::Closed(uint id) {
    shownIds_.remove(id);
    for (auto call = callIds_.begin(); call != callIds_.end();)
        call = call.value() == id ? callIds_.erase(call) : std::next(call);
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
    callIds_.clear();
}
