// Call notifications: each completed line raises a desktop notification
// naming its callers from the phone book, at most one a second; lines that
// come faster are merged into the next one, which shows the newest of them
// ("und 4 weitere"). Off unless the user turns them on.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// What a notification says: the newest call's callers and line, and how
// many calls came before it that it stands for.
struct TCallNotice {
    QString Title;  // "Anruf von Erika Mustermann", or "Anruf" for unknown callers
    QString Line;   // as the calls window shows it
    int Earlier = 0;
    // Raised at the end of the pause for the calls that came during it: it
    // continues the burst the notification before it began.
    bool Merged = false;

    QString Text() const;
    bool operator==(const TCallNotice&) const = default;
};

class TCallNotifier : public QObject {
    Q_OBJECT
public:
    // Shows one notification.
    using Sink = std::function<void(const TCallNotice& notice)>;
    // The callers a received line names (UTF-8).
    using CallerNames = std::function<std::vector<std::string>(const std::string& line)>;

    explicit TCallNotifier(Sink sink, QObject* parent = nullptr);

    void SetSink(Sink sink) { sink_ = std::move(sink); }
    void SetCallerNames(CallerNames lookup) { namesOf_ = std::move(lookup); }

    bool Enabled() const { return FEnabled; }
    // Turning them off drops what waits.
    void SetEnabled(bool enabled);

    // What the core completed, as the calls window shows it: one line, or
    // several that came in one chunk.
    void LineCompleted(const std::string& text);

    // Tests use a shorter pause.
    void setMinimumGap(std::chrono::milliseconds gap) { gapTimer_.setInterval(gap); }

private:
    void callArrived(const std::string& line);
    void announce(const std::string& line, int earlier, bool merged);
    void gapEnded();

    Sink sink_;
    CallerNames namesOf_;
    bool FEnabled = false;
    QTimer gapTimer_;  // runs for a second after each notification
    std::string newestWaiting_;
    int waiting_ = 0;
};
