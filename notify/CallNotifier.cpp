/*
 * Turns the core's call events into notices for the sink, along two separate paths. Text lines
 * share one single-shot timer: the first line in a pause is announced at once and starts the
 * timer, and lines that come during it are counted so the newest can go out as one merged notice
 * when it fires. Each call gets a notice key made of the device's id and a running count, kept in
 * calls_, while current_ maps the device's id to that key. Ringing, answer and missed notices all
 * pass through showForCall, which holds back a notice that comes within the gap and sends it later
 * from a timer for that call. A call leaves calls_ when it ends, or after its held notice goes out
 * if one still waits.
 */
#include "notify/CallNotifier.h"

#include "rtl/Cp1252.h"

namespace {

// The default pause between notices, for text lines and for each call alike; setMinimumGap
// replaces it.
constexpr std::chrono::seconds kMinimumGap{1};

// Desktops cut titles of about 200 bytes, often mid-character.
constexpr qsizetype kMaxNamesBytes = 160;

// Joins the names with ", ". When the UTF-8 result is over kMaxNamesBytes, it cuts from the end
// down to 157 bytes and adds "…", which is 3 bytes in UTF-8, so the title stays within 160 bytes.
// For example, "A" and "B" give "A, B".
QString joinedNames(const std::vector<std::string>& names) {
    QString joined;
    for (size_t i = 0; i < names.size(); ++i)
        joined += (i == 0 ? QString() : QStringLiteral(", ")) + QString::fromStdString(names[i]);
    if (joined.toUtf8().size() <= kMaxNamesBytes)
        return joined;
    // Each pass encodes the text again, so the cut counts bytes, not characters. Taking two UTF-16
    // units when the last is a low surrogate keeps a character outside the BMP from being split in
    // half.
    while (joined.toUtf8().size() > kMaxNamesBytes - 3)
        joined.chop(joined.size() > 1 && joined.at(joined.size() - 1).isLowSurrogate() ? 2 : 1);
    return joined + u'…';
}

// Text lines get the bare "Anruf" when no names are found, and otherwise "Anruf von " followed by
// the joined names.
QString titleFor(const std::vector<std::string>& names) {
    return names.empty() ? QStringLiteral("Anruf") : QStringLiteral("Anruf von ") + joinedNames(names);
}

// The record's fields are the device's bytes, shown as the calls window
// shows them.
QString shown(const std::string& bytes) {
    return rtl::bytesToListText(bytes);
}

// Earlier, Merged, Resident and Update keep their defaults here; the callers set them afterwards
// where they need to.
TCallNotice callNotice(const std::string& key, const QString& title, const QString& body, const char* category) {
    TCallNotice notice;
    notice.Title = title;
    notice.Line = body;
    notice.CallKey = key;
    notice.Category = QString::fromLatin1(category);
    return notice;
}

}  // namespace

// Earlier counts the lines folded into this notice besides the one shown; Earlier 4 adds a second
// line, "und 4 weitere".
QString TCallNotice::Text() const {
    return Earlier == 0 ? Line : Line + QStringLiteral("\nund %1 weitere").arg(Earlier);
}

TCallNotifier::TCallNotifier(Sink sink, QObject* parent) : QObject(parent), sink_(std::move(sink)), gap_(kMinimumGap) {
    // Single-shot: announceText restarts the timer after each notice, so the pause is measured
    // from the last notice shown instead of repeating on its own.
    gapTimer_.setSingleShot(true);
    gapTimer_.setInterval(gap_);
    connect(&gapTimer_, &QTimer::timeout, this, &TCallNotifier::textGapEnded);
}

void TCallNotifier::setMinimumGap(std::chrono::milliseconds gap) {
    gap_ = gap;
    gapTimer_.setInterval(gap);
}

// Clearing the count, the calls and the id map means nothing held back goes out later:
// callGapEnded finds no call, and textGapEnded sees zero waiting.
void TCallNotifier::SetEnabled(bool enabled) {
    FEnabled = enabled;
    if (!enabled) {
        waiting_ = 0;
        calls_.clear();
        current_.clear();
    }
}

// Everything is dropped while disabled. Ended acts only on a call the device's id currently stands
// for, so the hang-up of a call never announced is ignored.
void TCallNotifier::CallEvent(const TCallEvent& event) {
    if (!FEnabled)
        return;
    switch (event.kind) {
    case TCallEvent::Kind::TextLine:
        textLineArrived(event);
        return;
    case TCallEvent::Kind::Ringing:
        callRang(event);
        return;
    case TCallEvent::Kind::Answered:
        callAnswered(event);
        return;
    case TCallEvent::Kind::Missed:
        callMissed(event);
        return;
    case TCallEvent::Kind::Ended:
        if (const Call* call = currentCall(event.callId))
            callOver(call->noticeKey);
        return;
    case TCallEvent::Kind::DialingOut:
        return;  // the user's own call
    }
}

// ---- text lines -------------------------------------------------------------

void TCallNotifier::textLineArrived(const TCallEvent& event) {
    // No pause is running, so the line goes out at once, unmerged and with no earlier lines.
    if (!gapTimer_.isActive()) {
        announceText(event.text, 0, false);
        return;
    }
    // A merged notification names the newest line.
    newestWaiting_ = event.text;
    ++waiting_;
}

void TCallNotifier::textGapEnded() {
    if (waiting_ == 0)
        return;
    // The newest line is the one shown, so the others count as earlier: 5 lines during the pause
    // give Earlier 4.
    const int earlier = waiting_ - 1;
    waiting_ = 0;
    announceText(newestWaiting_, earlier, true);
}

void TCallNotifier::announceText(const std::string& line, int earlier, bool merged) {
    TCallEvent event;
    event.text = line;
    // The line as the calls window shows it, a NUL byte as its placeholder.
    TCallNotice notice;
    // The names are looked up through an event that carries only the line's text.
    notice.Title = titleFor(namesOf_ ? namesOf_(event) : std::vector<std::string>());
    notice.Line = rtl::bytesToListText(line);
    notice.Earlier = earlier;
    notice.Merged = merged;
    sink_(notice);
    // Starting the timer after merged notices too opens a fresh pause, so a steady stream of lines
    // yields one merged notice per gap.
    gapTimer_.start();
}

// ---- calls ------------------------------------------------------------------

TCallNotifier::Call& TCallNotifier::newCall(const TCallEvent& event) {
    // The key is the device's id, "#", then a count that only grows. Id "3" as the fifth call
    // announced gives "3#5", so a reused id never reaches an older call's entry or its held
    // notice.
    const std::string key = event.callId + "#" + std::to_string(++callsAnnounced_);
    // A call the device still had under this id is over, though what waits
    // of it still comes.
    if (const auto earlier = current_.find(event.callId); earlier != current_.end())
        callOver(earlier->second);
    current_[event.callId] = key;
    Call& call = calls_[key];
    call.noticeKey = key;
    const std::vector<std::string> names = namesOf_ ? namesOf_(event) : std::vector<std::string>();
    // The caller is the phone-book names, else the device's name, else the number; it is empty
    // when all three are missing.
    call.caller = !names.empty() ? joinedNames(names) : !event.name.empty() ? shown(event.name) : shown(event.number);
    call.withheld = event.withheld;
    const QString number = event.number.empty() ? QString() : shown(event.number);
    const QString own = event.ownNumber.empty() ? QString() : QStringLiteral("auf ") + shown(event.ownNumber);
    // The space goes in only when both parts exist, for example "0301234 auf 0309876"; either part
    // alone stands without one.
    call.body = number.isEmpty() || own.isEmpty() ? number + own : number + QStringLiteral(" ") + own;
    return call;
}

TCallNotifier::Call* TCallNotifier::currentCall(const std::string& callId) {
    const auto current = current_.find(callId);
    // at() finds the entry because newCall puts a key into both maps together, and callOver
    // removes the mapping before or with the entry.
    return current == current_.end() ? nullptr : &calls_.at(current->second);
}

// The device's id is free for its next call; the call is forgotten once
// nothing of it waits.
void TCallNotifier::callOver(const std::string& noticeKey) {
    // A key already forgotten is ignored, so a second end of the same call does nothing.
    const auto known = calls_.find(noticeKey);
    if (known == calls_.end())
        return;
    std::erase_if(current_, [&noticeKey](const auto& current) { return current.second == noticeKey; });
    // A call with a held-back notice is only marked over; callGapEnded erases it after sending.
    if (known->second.waiting)
        known->second.over = true;
    else
        calls_.erase(known);
}

QString TCallNotifier::Call::title(const QString& prefix, const QString& withheldTitle) const {
    // A withheld number wins over any caller name; without a caller, the bare prefix is the title.
    return withheld ? withheldTitle : caller.isEmpty() ? prefix : prefix + QStringLiteral(" von ") + caller;
}

void TCallNotifier::callRang(const TCallEvent& event) {
    // Each ring starts a new entry, even when the device's id is already in use.
    const Call& call = newCall(event);
    showForCall(call.noticeKey,
                callNotice(call.noticeKey,
                           call.title(QStringLiteral("Anruf"), QStringLiteral("Anruf (Rufnummer unterdrückt)")),
                           call.body, "call.incoming"));
}

void TCallNotifier::callAnswered(const TCallEvent& event) {
    const Call* call = currentCall(event.callId);
    // An answer for an unknown id or for an outgoing call raises nothing.
    if (call == nullptr || event.outgoing)
        return;
    const QString answered = QStringLiteral("angenommen");
    TCallNotice notice =
        callNotice(call->noticeKey,
                   call->title(QStringLiteral("Anruf"), QStringLiteral("Anruf (Rufnummer unterdrückt)")),
                   call->body.isEmpty() ? answered : call->body + QStringLiteral("\n") + answered, "call.incoming");
    notice.Update = true;
    showForCall(call->noticeKey, notice);
}

void TCallNotifier::callMissed(const TCallEvent& event) {
    const Call* known = currentCall(event.callId);
    // A missed call that was never seen ringing still gets a notice, because newCall creates its
    // entry first.
    const Call& call = known != nullptr ? *known : newCall(event);
    // The key is copied because callOver may erase the Call that `call` refers to.
    const std::string key = call.noticeKey;
    TCallNotice notice = callNotice(key,
                                    call.title(QStringLiteral("Verpasster Anruf"),
                                               QStringLiteral("Verpasster Anruf (Rufnummer unterdrückt)")),
                                    call.body, "call.unanswered");
    notice.Resident = true;
    showForCall(key, notice);
    callOver(key);
}

// A call's notices keep a second apart: one that comes sooner waits for the
// end of the pause, and a newer one takes its place.
void TCallNotifier::showForCall(const std::string& key, TCallNotice notice) {
    Call& call = calls_.at(key);
    const auto now = std::chrono::steady_clock::now();
    // Inside the gap: with a gap of 1000 ms and the last notice 300 ms ago, the timer is set for
    // 700 ms, rounded up. Only the first held notice starts a timer; later ones replace the
    // waiting notice, and that same timer sends it.
    if (call.lastShown && now - *call.lastShown < gap_) {
        if (!call.waiting)
            QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(gap_ - (now - *call.lastShown)), this,
                               [this, key] { callGapEnded(key); });
        // A notice that would raise the call's notification keeps doing so.
        if (call.waiting && !call.waiting->Update)
            notice.Update = false;
        call.waiting = std::move(notice);
        return;
    }
    // Only notices actually sent set the time, so the gap counts from the last one shown.
    call.lastShown = now;
    sink_(notice);
}

void TCallNotifier::callGapEnded(const std::string& key) {
    const auto known = calls_.find(key);
    // The entry is gone after SetEnabled(false) or after the call was erased; in that case nothing
    // is sent.
    if (known == calls_.end() || !known->second.waiting)
        return;
    Call& call = known->second;
    TCallNotice notice = std::move(*call.waiting);
    call.waiting.reset();
    call.lastShown = std::chrono::steady_clock::now();
    sink_(notice);
    if (call.over)
        calls_.erase(known);
}
