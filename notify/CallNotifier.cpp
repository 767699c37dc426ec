#include "notify/CallNotifier.h"

#include "rtl/Cp1252.h"

#include <algorithm>

namespace {

constexpr std::chrono::seconds kMinimumGap{1};

QString titleFor(const std::vector<std::string>& names) {
    if (names.empty())
        return QStringLiteral("Anruf");
    QString title = QStringLiteral("Anruf von ");
    for (size_t i = 0; i < names.size(); ++i)
        title += (i == 0 ? QString() : QStringLiteral(", ")) + QString::fromStdString(names[i]);
    return title;
}

// A chunk completes all the lines it holds at once (a device sends what it
// held while the line was down): each is a call of its own, its line end
// not shown.
std::vector<std::string> callLines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t from = 0; from < text.size();) {
        const size_t feed = std::min(text.find('\n', from), text.size());
        std::string line = text.substr(from, feed - from);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(std::move(line));
        from = feed + 1;
    }
    return lines;
}

}  // namespace

QString TCallNotice::Text() const {
    return Earlier == 0 ? Line : Line + QStringLiteral("\nund %1 weitere").arg(Earlier);
}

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

void TCallNotifier::LineCompleted(const std::string& text) {
    if (!FEnabled)
        return;
    for (const std::string& line : callLines(text))
        callArrived(line);
}

void TCallNotifier::callArrived(const std::string& line) {
    if (!gapTimer_.isActive()) {
        announce(line, 0, false);
        return;
    }
    // A merged notification names the newest call.
    newestWaiting_ = line;
    ++waiting_;
}

void TCallNotifier::gapEnded() {
    if (waiting_ == 0)
        return;
    const int earlier = waiting_ - 1;
    waiting_ = 0;
    announce(newestWaiting_, earlier, true);
}

void TCallNotifier::announce(const std::string& line, int earlier, bool merged) {
    // The line as the calls window shows it, a NUL byte as its placeholder.
    const QString text = rtl::bytesToListText(line);
    sink_(TCallNotice{titleFor(namesOf_ ? namesOf_(line) : std::vector<std::string>()), text, earlier, merged});
    gapTimer_.start();
}
