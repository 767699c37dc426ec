// Call notifications, made from the core's call events. An incoming call
// gets one notification when it rings, naming its caller from the phone
// book (else the device's name for it, else its number); the same
// notification is updated when the call is answered or missed, and a missed
// call's stays until the user closes it. Hang-ups, outgoing calls and
// answers of calls never announced raise nothing. Each call keeps to one
// notice a second; no call is merged with another.
//
// Lines of no known record format keep the older rule: a notification per
// line naming the callers its numbers name, at most one a second; lines
// that come faster are merged into the next one, which shows the newest of
// them ("und 4 weitere"). Off unless the user turns them on.
#pragma once

#include "records/CallEvent.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What a notification says.
struct TCallNotice {
    TCallNotice(QString title = {}, QString line = {}, int earlier = 0, bool merged = false)
        : Title(std::move(title)), Line(std::move(line)), Earlier(earlier), Merged(merged) {}

    QString Title;  // "Anruf von Erika Mustermann", "Verpasster Anruf von …", "Anruf"
    QString Line;   // the body: the number and the own number; a text line as the calls window shows it
    int Earlier = 0;
    // Raised at the end of the pause for the text lines that came during it:
    // it continues the burst the notification before it began.
    bool Merged = false;
    // The call it stands for: the call's later notices replace it. Empty for
    // text lines.
    std::string CallKey;
    // The freedesktop category ("call.incoming", "call.unanswered").
    QString Category;
    // Stays until the user closes it (a missed call).
    bool Resident = false;
    // Only changes a call's notification that is shown (the call was
    // answered); never raised on its own.
    bool Update = false;

    QString Text() const;
    bool operator==(const TCallNotice&) const = default;
};

class TCallNotifier : public QObject {
    Q_OBJECT
public:
    // Shows one notification.
    using Sink = std::function<void(const TCallNotice& notice)>;
    // The callers an event names (UTF-8): a call's by its number, a text
    // line's by the numbers in it.
    using CallerNames = std::function<std::vector<std::string>(const TCallEvent& event)>;

    explicit TCallNotifier(Sink sink, QObject* parent = nullptr);

    void SetSink(Sink sink) { sink_ = std::move(sink); }
    void SetCallerNames(CallerNames lookup) { namesOf_ = std::move(lookup); }

    bool Enabled() const { return FEnabled; }
    // Turning them off drops what waits.
    void SetEnabled(bool enabled);

    // One event of the core's records reader.
    void CallEvent(const TCallEvent& event);

    // Tests use a shorter pause.
    void setMinimumGap(std::chrono::milliseconds gap);

private:
    // A call announced and not yet over.
    struct Call {
        // The key of its notices: the device's id names the next call too.
        std::string noticeKey;
        QString caller;  // "Erika Mustermann", the number, or empty when unknown
        bool withheld = false;
        QString body;
        std::optional<std::chrono::steady_clock::time_point> lastShown;
        // A notice that came within a second of the last one, shown when the
        // second is over.
        std::optional<TCallNotice> waiting;
        bool over = false;  // forgotten once nothing of it waits

        // "Anruf von Erika Mustermann", "Anruf" for an unknown caller, or
        // the title for a withheld number.
        QString title(const QString& prefix, const QString& withheldTitle) const;
    };

    void textLineArrived(const TCallEvent& event);
    void announceText(const std::string& line, int earlier, bool merged);
    void textGapEnded();
    void callRang(const TCallEvent& event);
    void callAnswered(const TCallEvent& event);
    void callMissed(const TCallEvent& event);
    Call& newCall(const TCallEvent& event);
    // The call the device's id stands for now, or null.
    Call* currentCall(const std::string& callId);
    void callOver(const std::string& noticeKey);
    void showForCall(const std::string& key, TCallNotice notice);
    void callGapEnded(const std::string& key);

    Sink sink_;
    CallerNames namesOf_;
    bool FEnabled = false;
    std::chrono::milliseconds gap_;
    QTimer gapTimer_;  // text lines: runs for a second after each notification
    std::string newestWaiting_;
    int waiting_ = 0;
    std::map<std::string, Call> calls_;           // by their notices' key
    std::map<std::string, std::string> current_;  // the device's call id: its call's key
    unsigned callsAnnounced_ = 0;
};
