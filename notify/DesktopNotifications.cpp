/*
 * Sends the notices that TNoticeRequests lets out to the desktop notification service over D-Bus,
 * without waiting for the bus. send turns each request into a Notify call carrying the icon, the
 * category and a default action; the answer, routed through callThenHandAnswerTo, hands the id
 * back with Answered or reports Failed. Attach drops everything tied to the earlier bus,
 * subscribes to the service's ActionInvoked and NotificationClosed signals, and watches for the
 * service's owner to change. GetCapabilities, asked while enabled, marks the service present and
 * tells requests_ whether bodies take markup. present_ rises with any answer and falls on Attach
 * and on errors other than a timeout or no reply.
 */
#include "notify/DesktopNotifications.h"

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
// The edge length, in pixels, of the icon requested for the image-data hint.
constexpr int kIconSize = 48;

// The "image-data" hint: width, height, row stride, alpha, bits per sample,
// channels and the RGBA bytes.
QDBusArgument imageData(const QImage& image) {
    QDBusArgument data;
    // The fields go in this order (iiibiiay); 8 bits per sample and 4 channels match the RGBA8888
    // format that send converts the icon to.
    data.beginStructure();
    data << image.width() << image.height() << static_cast<int>(image.bytesPerLine()) << image.hasAlphaChannel() << 8
         << 4 << QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    data.endStructure();
    return data;
}

QDBusMessage serviceCall(const QString& method) {
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

}  // namespace

TDesktopNotifications::TDesktopNotifications(QObject* parent)
    : QObject(parent), requests_([this](const TNotifyRequest& request) { send(request); }) {}

TDesktopNotifications::~TDesktopNotifications() = default;

void TDesktopNotifications::Attach(const QDBusConnection& bus) {
    // One list serves both directions, so the disconnect undoes exactly what the connect set up.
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
    // The old bus is unsubscribed first; otherwise its signals would still reach this object.
    if (bus_)
        subscribe(*bus_, false);
    // The earlier bus's answers reach nobody now.
    busScope_ = std::make_unique<QObject>();
    // Failed hands the request under way and the waiting ones back as undelivered; Forget then
    // drops the ids shown on the old bus, which can no longer be replaced there.
    requests_.Failed();
    requests_.Forget();
    present_ = false;
    bus_ = bus;
    // A disconnected bus is kept but nothing is subscribed; send then fails each request, and ask
    // does nothing.
    if (!bus.isConnected())
        return;
    subscribe(bus, true);
    // The watcher is a child of busScope_, so the next Attach destroys it along with the old
    // scope.
    auto* owner = new QDBusServiceWatcher(kService, bus, QDBusServiceWatcher::WatchForOwnerChange, busScope_.get());
    connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, this,
            guarded([this](const QString&, const QString&, const QString& newOwner) { ownerChanged(newOwner); }));
    if (enabled_)
        ask();
}

void TDesktopNotifications::SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (enabled)
        ask();
    else if (requests_.Current() != 0)
        close(requests_.Current());
}

// Also starts a service the bus starts on demand.
void TDesktopNotifications::ask() {
    if (bus_ && bus_->isConnected())
        callThenHandAnswerTo(serviceCall(QStringLiteral("GetCapabilities")),
                             &TDesktopNotifications::capabilitiesArrived);
}

void TDesktopNotifications::callThenHandAnswerTo(const QDBusMessage& message, AnswerHandler handler) {
    // The watcher is a child of busScope_, so an answer that arrives after Attach has replaced the
    // scope runs no handler. The timeout turns a silent service into an error.
    auto* call = new QDBusPendingCallWatcher(bus_->asyncCall(message, static_cast<int>(answerTimeout_.count())),
                                             busScope_.get());
    connect(call, &QDBusPendingCallWatcher::finished, this, guarded([this, handler](QDBusPendingCallWatcher* answer) {
                // deleteLater frees the watcher after the handler has returned.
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
    // The capability list is used only to decide whether bodies need markup escaping.
    requests_.SetBodyMarkup(reply.value().contains(QStringLiteral("body-markup")));
}

void TDesktopNotifications::send(const TNotifyRequest& request) {
    // Without a connected bus the request fails at once, so the queue hands it back for the tray.
    if (!bus_ || !bus_->isConnected()) {
        requests_.Failed();
        return;
    }
    if (icon_.isNull())
        icon_ = applicationIcon().pixmap(kIconSize).toImage().convertToFormat(QImage::Format_RGBA8888);
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QGuiApplication::desktopFileName());
    hints.insert(QStringLiteral("image-data"), QVariant::fromValue(imageData(icon_)));
    if (!request.Category.isEmpty())
        hints.insert(QStringLiteral("category"), request.Category);
    // -1: as the desktop keeps notifications; 0: until the user closes it.
    const int expireTimeout = request.Resident ? 0 : -1;
    QDBusMessage message = serviceCall(QStringLiteral("Notify"));
    // Notify's arguments in order: application name, id to replace (0 for a new notification),
    // icon name, summary, body, actions as key and label pairs, hints, and expire timeout.
    message << kProgram << request.ReplacesId << kProgram << request.Summary << request.Body
            << QStringList{TNoticeRequests::kDefaultAction, QStringLiteral("Anrufe anzeigen")} << hints
            << expireTimeout;
    callThenHandAnswerTo(message, &TDesktopNotifications::answerArrived);
}

void TDesktopNotifications::answerArrived(const QDBusPendingCall& call) {
    const QDBusPendingReply<uint> reply = call;
    if (reply.isError()) {
        noteFailure(reply.error());
        requests_.Failed();
        return;
    }
    present_ = true;
    // The reply is the notification's id; Answered records it and sends the next waiting notice.
    requests_.Answered(reply.value());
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
    // Sent without waiting for an answer; when the service reports the notification closed, the
    // signal updates requests_.
    bus_->send(message);
}

void TDesktopNotifications::ownerChanged(const QString& newOwner) {
    // A new owner, or none, invalidates the ids shown so far; a new owner also counts as present
    // and is asked for its capabilities again.
    requests_.Forget();
    if (newOwner.isEmpty())
        return;  // a request finds out whether the bus starts it again
    present_ = true;
    if (enabled_)
        ask();
}

void TDesktopNotifications::serviceActionInvoked(uint id, const QString& action) {
    // Signals come from any sender on this path and interface; requests_ checks whether the id
    // belongs to a notification it showed.
    guarded([&] { requests_.ActionInvoked(id, action); })();
}

void TDesktopNotifications::serviceNotificationClosed(uint id, uint) {
    guarded([&] { requests_.Closed(id); })();
}
