// Call notifications: each completed line raises a desktop notification,
// at most one a second; lines that come faster are merged into the next
// one, which names the newest ("und 4 weitere"). Off unless the user turns them on.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>

class TCallNotifier : public QObject {
    Q_OBJECT
public:
    // Shows one notification; the tray icon's message in the program.
    using Sink = std::function<void(const QString& title, const QString& text)>;

    explicit TCallNotifier(Sink sink, QObject* parent = nullptr);

    bool Enabled() const { return FEnabled; }
    // Turning them off drops what waits.
    void SetEnabled(bool enabled);

    // One completed line, as the calls window shows it.
    void LineCompleted(const std::string& line);

    // Tests use a shorter pause.
    void setMinimumGap(std::chrono::milliseconds gap) { gapTimer_.setInterval(gap); }

private:
    void raise(const QString& text);
    void gapEnded();

    Sink sink_;
    bool FEnabled = false;
    QTimer gapTimer_;  // runs for a second after each notification
    QString newestWaiting_;
    int waiting_ = 0;
};
