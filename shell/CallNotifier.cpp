#include "shell/CallNotifier.h"

#include "rtl/Cp1252.h"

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
    // The line as the calls window shows it, without the NUL bytes it cannot show.
    QString text = rtl::decodeCp1252(line);
    text.remove(QChar(u'\0'));
    if (!gapTimer_.isActive()) {
        raise(text);
        return;
    }
    if (waiting_++ == 0)
        firstWaiting_ = text;
}

void TCallNotifier::gapEnded() {
    if (waiting_ == 0)
        return;
    const int others = waiting_ - 1;
    waiting_ = 0;
    raise(others == 0 ? firstWaiting_ : firstWaiting_ + QStringLiteral("\nund %1 weitere").arg(others));
}

void TCallNotifier::raise(const QString& text) {
    sink_(kTitle, text);
    gapTimer_.start();
}
