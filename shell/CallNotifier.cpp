/*
 * Turns completed lines into notifications at most once a second. The first line of a quiet spell
 * is raised at once and starts a one-shot gap timer. Lines arriving during the gap are only
 * counted, and when the gap ends they become one merged notification. Disabling drops the lines
 * still waiting.
 */
#include "shell/CallNotifier.h"

#include "calls/XMemo.h"

namespace {

constexpr std::chrono::seconds kMinimumGap{1};
const QString kTitle = QStringLiteral("Anruf");

}  // namespace

TCallNotifier::TCallNotifier(Sink sink, QObject* parent) : QObject(parent), sink_(std::move(sink)) {
    gapTimer_.setSingleShot(true);
    gapTimer_.setInterval(kMinimumGap);
    connect(&gapTimer_, &QTimer::timeout, this, &TCallNotifier::gapEnded);
}

void TCallNotifier::SetEnabled(bool enabled) {
    FEnabled = enabled;
    if (!enabled)
        waiting_ = 0;
}

void TCallNotifier::LineCompleted(const std::string& line) {
    if (!FEnabled)
        return;
    // The line as the calls window shows it, a NUL byte as its placeholder.
    const QString text = bytesToListText(line);
    if (!gapTimer_.isActive()) {
        raise(text);
        return;
    }
    // A merged notification names the newest call.
    ++waiting_;
    newestWaiting_ = text;
}

void TCallNotifier::gapEnded() {
    if (waiting_ == 0)
        return;
    // Three lines waiting give the newest followed by "und 2 weitere".
    const int others = waiting_ - 1;
    waiting_ = 0;
    raise(others == 0 ? newestWaiting_ : newestWaiting_ + QStringLiteral("\nund %1 weitere").arg(others));
}

void TCallNotifier::raise(const QString& text) {
    sink_(kTitle, text);
    // Every notification restarts the gap, merged ones included, so lines that keep coming are
    // merged once a second.
    gapTimer_.start();
}
