/*
 * Turns call notices into Notify requests on the desktop notification service and carries the
 * service's answers back. TDesktopNotifier keeps the bookkeeping: at most one request under way,
 * later notices folded into one waiting notice, and the id of the notification that stands for the
 * latest calls. TDesktopNotifications hands its own send in as the notifier's Sender. It sends
 * each request asynchronously on the attached bus, feeds the reply into Answered or Failed, and
 * passes the service's ActionInvoked and NotificationClosed signals to the notifier. Until a
 * connected bus is attached, every request fails at once and its notice comes back through
 * undelivered.
 */
#include "shell/DesktopNotifier.h"

#include "ui/AppIcon.h"
#include "ui/Messages.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QVariantMap>

#include <utility>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The program's name and its icon's name in the desktop's icon theme.
const QString kProgram = QStringLiteral("Kalvorin");
// The action a click on the notification itself invokes.
const QString kDefaultAction = QStringLiteral("default");
// Edge length in pixels of the icon image sent with each notification.
constexpr int kIconSize = 48;

// One notice for two: the newer one, standing for the older one's calls too.
TCallNotice joined(const TCallNotice& older, TCallNotice newer) {
    // The newer notice also counts the older one and everything the older one stood for:
    // older.Earlier 2 and newer.Earlier 0 give 3.
    newer.Earlier += older.Earlier + 1;
    // Whether the joined notice may replace the shown notification follows the older notice, the
    // first of the run.
    newer.Merged = older.Merged;
    return newer;
}

// The few characters the notification markup gives a meaning.
QString escapedMarkup(QString text) {
    // The ampersand goes first; replaced after the others, it would turn "&lt;" into "&amp;lt;".
    return text.replace('&', QStringLiteral("&amp;"))
        .replace('<', QStringLiteral("&lt;"))
        .replace('>', QStringLiteral("&gt;"));
}

// The "image-data" hint: width, height, row stride, alpha, bits per sample,
// channels and the RGBA bytes.
QDBusArgument imageData(const QImage& image) {
    QDBusArgument data;
    data.beginStructure();
    // The fixed 8 bits per sample and 4 channels hold only for the RGBA8888 image that send
    // builds.
    data << image.width() << image.height() << static_cast<int>(image.bytesPerLine()) << image.hasAlphaChannel() << 8
         << 4 << QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    data.endStructure();
    return data;
}

QDBusMessage serviceCall(const QString& method) {
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

}  // namespace

TDesktopNotifier::TDesktopNotifier(Sender send, QObject* parent) : QObject(parent), send_(std::move(send)) {}

void TDesktopNotifier::Show(const TCallNotice& notice) {
    // While a request is under way nothing else is sent: the notice joins the waiting one as its
    // newer part.
    if (underWay_) {
        waiting_ = waiting_ ? joined(*waiting_, notice) : notice;
        return;
    }
    send(notice);
}

void TDesktopNotifier::send(const TCallNotice& notice) {
    TCallNotice shown = notice;
    uint replaces = 0;
    // Only a merged notice replaces, and only while the service still shows the current one. For
    // example, current standing for 3 calls and notice.Earlier 1 give shown.Earlier 4, and the new
    // notification stands for 5 calls.
    if (notice.Merged && currentId_ != 0) {
        replaces = currentId_;
        shown.Earlier += currentStandsFor_;
    }
    // The unchanged notice is kept, so a failure hands back only calls not shown yet, not those
    // the replaced notification already counted.
    underWay_ = notice;
    underWayStandsFor_ = shown.Earlier + 1;
    send_(TNotifyRequest{replaces, shown.Title, bodyOf(shown)});
}

QString TDesktopNotifier::bodyOf(const TCallNotice& notice) const {
    return bodyMarkup_ ? escapedMarkup(notice.Text()) : notice.Text();
}

void TDesktopNotifier::Answered(uint id) {
    // An answer with nothing under way, such as one arriving after Failed, changes nothing.
    if (!underWay_)
        return;
    underWay_.reset();
    currentId_ = id;
    currentStandsFor_ = underWayStandsFor_;
    shownIds_.insert(id);
    // The notices that waited go out now as one; waiting_ is empty again before send runs.
    if (waiting_)
        send(*std::exchange(waiting_, std::nullopt));
}

void TDesktopNotifier::Failed() {
    if (!underWay_)
        return;
    // The waiting notice is the newer one, so it carries the count of both.
    const TCallNotice back = waiting_ ? joined(*underWay_, *waiting_) : *underWay_;
    underWay_.reset();
    waiting_.reset();
    emit undelivered(back);
}

void TDesktopNotifier::Closed(uint id) {
    shownIds_.remove(id);
    // Another of our notifications closing leaves the current one, and what it stands for, as it
    // is.
    if (id != currentId_)
        return;
    currentId_ = 0;
    currentStandsFor_ = 0;
}

void TDesktopNotifier::ActionInvoked(uint id, const QString& action) {
    // shownIds_ holds only ids from Answered that no Closed or Forget has removed since, so a
    // click on another program's notification is ignored.
    if (action == kDefaultAction && shownIds_.contains(id))
        emit callsWindowRequested();
}

void TDesktopNotifier::Forget() {
    currentId_ = 0;
    currentStandsFor_ = 0;
    shownIds_.clear();
}

TDesktopNotifications::TDesktopNotifications(QObject* parent)
    : QObject(parent), notifier_([this](const TNotifyRequest& request) { send(request); }) {}

TDesktopNotifications::~TDesktopNotifications() = default;

void TDesktopNotifications::Attach(const QDBusConnection& bus) {
    const auto subscribe = [this](QDBusConnection connection, bool on) {
        // Any sender: a look-up of the service's owner would wait for the bus.
        for (const auto& [name, slot] :
             {std::pair{"ActionInvoked", SLOT(serviceActionInvoked(uint, QString))},
              std::pair{"NotificationClosed", SLOT(serviceNotificationClosed(uint, uint))}}) {
            if (on)
                connection.connect(QString(), kPath, kInterface, QString::fromLatin1(name), this, slot);
            else
                connection.disconnect(QString(), kPath, kInterface, QString::fromLatin1(name), this, slot);
        }
    };
    // The previous bus's signals are unsubscribed with the same match rules they were subscribed
    // with.
    if (bus_)
        subscribe(*bus_, false);
    // The earlier bus's answers reach nobody now.
    busScope_ = std::make_unique<QObject>();
    // A request under way on the earlier bus gets no answer any more: its notice goes back as
    // undelivered, and the earlier service's ids are dropped.
    notifier_.Failed();
    notifier_.Forget();
    present_ = false;
    bus_ = bus;
    // A bus that is not connected stays attached; every request then fails at once in send.
    if (!bus.isConnected())
        return;
    subscribe(bus, true);
    // Parented to busScope_, so the next Attach deletes the watcher along with it.
    auto* owner = new QDBusServiceWatcher(kService, bus, QDBusServiceWatcher::WatchForOwnerChange, busScope_.get());
    connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, this,
            guarded([this](const QString&, const QString&, const QString& newOwner) { ownerChanged(newOwner); }));
    // When disabled, nothing is asked now; SetEnabled(true) asks later.
    if (enabled_)
        ask();
}

void TDesktopNotifications::SetEnabled(bool enabled) {
    enabled_ = enabled;
    // Turning off closes only the current notification; earlier ones the service still shows stay.
    if (enabled)
        ask();
    else if (notifier_.Current() != 0)
        close(notifier_.Current());
}

// Also starts a service the bus starts on demand.
void TDesktopNotifications::ask() {
    // With no connected bus nothing is asked, and present_ keeps its value.
    if (bus_ && bus_->isConnected())
        callThenHandAnswerTo(serviceCall(QStringLiteral("GetCapabilities")),
                             &TDesktopNotifications::capabilitiesArrived);
}

void TDesktopNotifications::callThenHandAnswerTo(const QDBusMessage& message, AnswerHandler handler) {
    // The watcher belongs to busScope_, so an answer from a bus replaced meanwhile is dropped with
    // it; the handler deletes its watcher after use.
    auto* call = new QDBusPendingCallWatcher(bus_->asyncCall(message, static_cast<int>(answerTimeout_.count())),
                                             busScope_.get());
    connect(call, &QDBusPendingCallWatcher::finished, this, guarded([this, handler](QDBusPendingCallWatcher* answer) {
                answer->deleteLater();
                (this->*handler)(*answer);
            }));
}

void TDesktopNotifications::capabilitiesArrived(const QDBusPendingCall& call) {
    const QDBusPendingReply<QStringList> reply = call;
    if (reply.isError()) {
        noteFailure(reply.error());
        return;
    }
    present_ = true;
    // Escaping is used only when the capabilities list "body-markup".
    notifier_.SetBodyMarkup(reply.value().contains(QStringLiteral("body-markup")));
}

void TDesktopNotifications::send(const TNotifyRequest& request) {
    // No bus: the request fails at once, inside the notifier's send, which has already marked it
    // under way.
    if (!bus_ || !bus_->isConnected()) {
        notifier_.Failed();
        return;
    }
    // The icon image is built once, on the first request that reaches the bus.
    if (icon_.isNull())
        icon_ = applicationIcon().pixmap(kIconSize).toImage().convertToFormat(QImage::Format_RGBA8888);
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QGuiApplication::desktopFileName());
    hints.insert(QStringLiteral("image-data"), QVariant::fromValue(imageData(icon_)));
    QDBusMessage message = serviceCall(QStringLiteral("Notify"));
    // In the order Notify takes them: app name, replaces id, app icon, summary, body, actions as
    // id and label pairs, hints, and an expiry of -1 for the server's default.
    message << kProgram << request.ReplacesId << kProgram << request.Summary << request.Body
            << QStringList{kDefaultAction, QStringLiteral("Anrufe anzeigen")} << hints << -1;
    callThenHandAnswerTo(message, &TDesktopNotifications::answerArrived);
}

void TDesktopNotifications::answerArrived(const QDBusPendingCall& call) {
    const QDBusPendingReply<uint> reply = call;
    // A failed Notify always hands the notice back, even when the error leaves the service counted
    // as present.
    if (reply.isError()) {
        noteFailure(reply.error());
        notifier_.Failed();
        return;
    }
    present_ = true;
    notifier_.Answered(reply.value());
}

void TDesktopNotifications::noteFailure(const QDBusError& error) {
    // A service that is only slow stays the one to use.
    if (error.type() != QDBusError::NoReply && error.type() != QDBusError::Timeout)
        present_ = false;
}

void TDesktopNotifications::close(uint id) {
    if (!bus_)
        return;
    QDBusMessage message = serviceCall(QStringLiteral("CloseNotification"));
    message << id;
    // Sent without waiting for a reply; the service's NotificationClosed signal then reaches
    // Closed.
    bus_->send(message);
}

void TDesktopNotifications::ownerChanged(const QString& newOwner) {
    // Any owner change, also a restart of the same service, makes the old ids meaningless.
    notifier_.Forget();
    if (newOwner.isEmpty())
        return;  // a request finds out whether the bus starts it again
    // A new owner counts as present before it has answered a request.
    present_ = true;
    if (enabled_)
        ask();
}

void TDesktopNotifications::serviceActionInvoked(uint id, const QString& action) {
    guarded([&] { notifier_.ActionInvoked(id, action); })();
}

void TDesktopNotifications::serviceNotificationClosed(uint id, uint) {
    guarded([&] { notifier_.Closed(id); })();
}
