// A stand-in for the desktop's notification service, for tests: owns
// org.freedesktop.Notifications on the session bus it is started on, answers
// Notify with ids as the desktops do (a replaced notification keeps its id)
// and records every call as one JSON line. Commands on stdin play the user:
//   invoke ID ACTION   the user chose ACTION ("default": clicked it); it closes
//   close ID           the user dismissed it
// It prints "ready" once it owns the name, and ends when stdin closes.
//
//   notifyd_standin --record FILE [--silent]
// --silent takes Notify calls but never answers them (a hung service).
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QVariantMap>

#include <unistd.h>
#include <cstdio>

namespace {

// The well-known name this process asks the bus for, after exporting its object.
const QString kService = QStringLiteral("org.freedesktop.Notifications");

// The "image-data" hint as "WIDTHxHEIGHT", or what is wrong with it.
QString describeImage(const QVariant& hint) {
    if (!hint.canConvert<QDBusArgument>())
        return QStringLiteral("not a structure");
    const QDBusArgument data = hint.value<QDBusArgument>();
    if (data.currentSignature() != QLatin1String("(iiibiiay)"))
        return QStringLiteral("signature ") + data.currentSignature();
    int width = 0, height = 0, stride = 0, bits = 0, channels = 0;
    bool alpha = false;
    QByteArray bytes;
    // The fields are read in signature order inside begin/endStructure, which the stream needs in
    // order to step into the structure.
    data.beginStructure();
    data >> width >> height >> stride >> alpha >> bits >> channels >> bytes;
    data.endStructure();
    if (bytes.size() != stride * height || stride < width * channels)
        return QStringLiteral("%1 bytes for %2x%3, stride %4").arg(bytes.size()).arg(width).arg(height).arg(stride);
    return QStringLiteral("%1x%2").arg(width).arg(height);
}

}  // namespace

// Registered with ExportAllSlots and ExportAllSignals, so its public slots become the interface's
// methods and its signals become its D-Bus signals. QDBusContext supplies setDelayedReply to
// Notify.
class StandIn : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    StandIn(const QString& recordPath, bool silent) : record_(recordPath), silent_(silent) {}

    // Append keeps what an earlier run wrote, and Unbuffered puts each line in the file as soon as
    // it is written, so a test reading the file sees a call at once.
    bool openRecord() { return record_.open(QIODevice::Append | QIODevice::Text | QIODevice::Unbuffered); }

    // simplified() collapses repeated spaces and trims the line, so extra spacing still splits
    // into the right words. Lines that match neither form are ignored, and a non-numeric id
    // becomes 0.
    void command(const QByteArray& line) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() == 3 && words[0] == "invoke") {
            emit ActionInvoked(words[1].toUInt(), QString::fromUtf8(words[2]));
            emit NotificationClosed(words[1].toUInt(), 2);
        } else if (words.size() == 2 && words[0] == "close") {
            emit NotificationClosed(words[1].toUInt(), 2);
        }
    }

public slots:
    // An id is reused only if it is nonzero and was handed out here earlier. For example, the
    // first call with 0 gets 1; a later call replacing 1 keeps 1; a call replacing 9 before id 9
    // exists gets the next new id.
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout) {
        const uint id = replacesId != 0 && replacesId < nextId_ ? replacesId : nextId_++;
        QJsonObject call{{"id", static_cast<int>(id)},
                         {"app_name", appName},
                         {"replaces_id", static_cast<int>(replacesId)},
                         {"app_icon", appIcon},
                         {"summary", summary},
                         {"body", body},
                         {"actions", QJsonArray::fromStringList(actions)},
                         {"desktop_entry", hints.value("desktop-entry").toString()},
                         {"image", hints.contains("image-data") ? describeImage(hints.value("image-data")) : ""},
                         {"expire_timeout", expireTimeout},
                         {"category", hints.value("category").toString()}};
        write(call);
        // A delayed reply makes Qt send nothing for the returned id, so the caller waits until its
        // own timeout.
        if (silent_)
            setDelayedReply(true);  // and never answered
        return id;
    }
    // Records the close as its own JSON line and emits NotificationClosed with reason 3, unlike
    // the reason 2 sent for user commands.
    void CloseNotification(uint id) {
        write({{"close", static_cast<int>(id)}});
        emit NotificationClosed(id, 3);
    }
    // Offers no "body-markup", so a client that goes by these capabilities sends bodies as plain
    // text.
    QStringList GetCapabilities() { return {"actions", "body"}; }
    // Qt turns the reference parameters into extra output arguments of the D-Bus reply, after the
    // returned name.
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
        vendor = "Marbelin tests";
        version = "1";
        specVersion = "1.2";
        return "notifyd_standin";
    }

signals:
    void ActionInvoked(uint id, const QString& actionKey);
    void NotificationClosed(uint id, uint reason);

private:
    void write(const QJsonObject& line) { record_.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + "\n"); }

    QFile record_;
    bool silent_;
    // Starts at 1, so 0 is never handed out; a replaces_id of 0 always gets a new id.
    uint nextId_ = 1;
};

// Parses arguments, opens the record, exports the object and takes the name, starts reading stdin,
// and only then prints "ready", so a test that waits for "ready" finds the name already owned.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const qsizetype recordAt = arguments.indexOf("--record");
    // --record must be followed by a path; a missing flag or path ends with status 2 before
    // anything is opened.
    if (recordAt < 0 || recordAt + 1 >= arguments.size()) {
        std::fputs("usage: notifyd_standin --record FILE [--silent]\n", stderr);
        return 2;
    }
    StandIn standIn(arguments[recordAt + 1], arguments.contains("--silent"));
    if (!standIn.openRecord()) {
        std::fprintf(stderr, "notifyd_standin: cannot write %s\n", qPrintable(arguments[recordAt + 1]));
        return 1;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object is exported before the name is requested, so a call that arrives as soon as the
    // name is owned finds its target.
    if (!bus.registerObject("/org/freedesktop/Notifications", &standIn,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) ||
        !bus.registerService(kService)) {
        std::fprintf(stderr, "notifyd_standin: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    // Each time stdin is readable, one read of at most 512 bytes is taken; end of input or a read
    // error quits the event loop.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[512];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, got);
        // Every complete line is handed over without its newline, and a trailing partial line
        // stays in pending until a later read completes it.
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            standIn.command(pending.left(end));
            pending.remove(0, end + 1);
        }
    });
    std::puts("ready");
    // Without the flush, stdout on a pipe is block-buffered and the test would not see "ready".
    std::fflush(stdout);
    return app.exec();
}

#include "main.moc"
