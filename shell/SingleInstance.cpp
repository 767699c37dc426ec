/*
 * Keeps one running logger per settings file. The constructor derives the socket path from the
 * settings file, and Claim then tries an exclusive flock on a lock file beside the socket. The
 * holder removes any leftover socket and listens, and serve answers each "show\n" line with "ok\n"
 * and emits showRequested. A start that finds the lock held connects to the socket instead, sends
 * the request and waits for the answer within kAnswerTimeout. The lock's descriptor stays open
 * until destruction, which keeps the lock for the object's lifetime.
 */
#include "shell/SingleInstance.h"

#include "platform/Environment.h"
#include "rtl/PathText.h"
#include "rtl/StderrLine.h"
#include "ui/Messages.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace {

const QByteArray kShowRequest = "show\n";
const QByteArray kShownAnswer = "ok\n";

// The same file under every name: links and relative paths resolved, also
// for a settings file that does not exist yet.
QString canonicalPath(const QString& path) {
    const QFileInfo file(path);
    if (file.exists())
        return file.canonicalFilePath();
    // Not there yet: the canonical folder plus the file name, or the plain absolute path when the
    // folder does not exist either.
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? file.absolutePath() : folder) + u'/' + file.fileName();
}

QString lockPathOf(const QString& socketPath) {
    QString path = socketPath;
    // Only the ".socket" suffix is replaced: "Kalvorin-<hash>.socket" gives "Kalvorin-<hash>.lock"
    // in the same folder.
    path.chop(QStringLiteral(".socket").size());
    return path + QStringLiteral(".lock");
}

}  // namespace

TSingleInstance::TSingleInstance(const std::string& iniFileName)
    : iniFileName_(iniFileName), socketPath_(SocketPath(iniFileName)) {
    // The socket is restricted to the user who runs the program.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &TSingleInstance::serve);
}

TSingleInstance::~TSingleInstance() {
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

QString TSingleInstance::SocketPath(const std::string& iniFileName) {
    const platform::Result<std::string> folder = platform::userRuntimeFolder("Kalvorin");
    if (!folder.ok())
        return {};
    const QByteArray key = canonicalPath(rtl::pathToText(iniFileName)).toUtf8();
    // The first 16 hex digits of the canonical path's SHA-1 name the socket, so a settings path of
    // any length gives a file name of fixed length.
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16));
    return rtl::pathToText(folder.value()) + QStringLiteral("/Kalvorin-") + hash + QStringLiteral(".socket");
}

TSingleInstance::Outcome TSingleInstance::Claim() {
    // No runtime folder means no lock and no socket, so this start runs as First.
    if (socketPath_.isEmpty()) {
        const platform::Result<std::string> folder = platform::userRuntimeFolder("Kalvorin");
        rtl::ReportOnStderr(QString(QStringLiteral("Kein privater Laufzeitordner (%1); ein zweiter Start mit derselben "
                                                   "Einstellungsdatei wird nicht erkannt.")
                                        .arg(QString::fromStdString(folder.status().text())))
                                .toStdString());
        return Outcome::First;
    }
    if (!lock())
        return handOver();
    // Removing comes after the lock: only the holder deletes a socket, so a later start never
    // removes the socket of a running logger.
    QLocalServer::removeServer(socketPath_);  // left by a program that was killed
    // A failed listen still gives First; the lock stays held, so later starts go to handOver and
    // end with NoAnswer.
    if (!server_.listen(socketPath_))
        rtl::ReportOnStderr(
            QString(QStringLiteral("%1 kann nicht angelegt werden: %2; ein zweiter Start wird nicht erkannt.")
                        .arg(socketPath_, server_.errorString()))
                .toStdString());
    return Outcome::First;
}

// The lock goes with the process, also when it is killed; it is never
// inherited by a program this one starts.
bool TSingleInstance::lock() {
    const std::string path = rtl::textToPath(lockPathOf(socketPath_));
    lockFd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0)
        return true;  // cannot tell: run rather than not log at all
    // Only EWOULDBLOCK, a lock held by another process, means another logger runs; any other flock
    // error counts as free.
    return ::flock(lockFd_, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
}

// The running one may have started a moment ago and not listen yet: it is
// given the same time to answer as one that is busy.
TSingleInstance::Outcome TSingleInstance::handOver() {
    const QString settings = rtl::pathToText(iniFileName_);
    rtl::ReportOnStderr(
        QString(QStringLiteral("läuft bereits mit der Einstellungsdatei %1; dessen Anruffenster wird gezeigt.")
                    .arg(settings))
            .toStdString());
    const QDeadlineTimer deadline(kAnswerTimeout);
    QLocalSocket other;
    // Connecting is retried every 20 ms until the deadline; abort resets the socket for the next
    // try.
    while (!deadline.hasExpired()) {
        other.connectToServer(socketPath_);
        if (other.waitForConnected(static_cast<int>(deadline.remainingTime())))
            break;
        other.abort();
        QThread::msleep(20);
    }
    if (other.state() == QLocalSocket::ConnectedState) {
        other.write(kShowRequest);
        // Reading stops once the answer's three bytes are there, the deadline passes, or a wait
        // brings nothing.
        while (other.bytesAvailable() < kShownAnswer.size() && !deadline.hasExpired())
            if (!other.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
                break;
        // Anything but exactly "ok\n" counts as no answer.
        if (other.readAll() == kShownAnswer)
            return Outcome::HandedOver;
    }
    rtl::ReportOnStderr(
        QString(QStringLiteral("Das laufende Programm mit der Einstellungsdatei %1 antwortet nicht innerhalb "
                               "von %2 s; dieser Start endet.")
                    .arg(settings)
                    .arg(std::chrono::duration_cast<std::chrono::seconds>(kAnswerTimeout).count()))
            .toStdString());
    return Outcome::NoAnswer;
}

void TSingleInstance::serve() {
    while (QLocalSocket* client = server_.nextPendingConnection()) {
        // A client is freed once it disconnects, whichever side ends the connection.
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        // The buffer holds one byte more than the longest request, so a longer one without a line
        // end shows up as more than kMaxRequestSize bytes.
        client->setReadBufferSize(kMaxRequestSize + 1);
        connect(client, &QLocalSocket::readyRead, this, [this, client] {
            if (!client->canReadLine()) {
                if (client->bytesAvailable() > kMaxRequestSize)
                    client->abort();  // no request is that long
                return;
            }
            // Anything other than exactly the show request ends the connection without an answer.
            if (client->readLine(kMaxRequestSize + 1) != kShowRequest) {
                client->abort();
                return;
            }
            // The answer goes first: showing a long calls file takes a while.
            client->write(kShownAnswer);
            client->flush();
            client->disconnectFromServer();
            emit showRequested();
        });
    }
}
