#include "shell/SingleInstance.h"

#include "rtl/PathText.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {

const QByteArray kShowRequest = "show\n";
// A running logger answers at once; a hung one must not hold up the start.
constexpr int kConnectTimeoutMs = 1000;

// The same file under every name: links and relative paths resolved, also
// for a settings file that does not exist yet.
QString canonicalPath(const QString& path) {
    const QFileInfo file(path);
    if (file.exists())
        return file.canonicalFilePath();
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? file.absolutePath() : folder) + u'/' + file.fileName();
}

}  // namespace

TSingleInstance::TSingleInstance(const std::string& iniFileName) : socketPath_(SocketPath(iniFileName)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &TSingleInstance::serve);
}

QString TSingleInstance::SocketPath(const std::string& iniFileName) {
    const QByteArray key = canonicalPath(rtl::pathToText(iniFileName)).toUtf8();
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16));
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/Kalvorin-") + hash +
           QStringLiteral(".socket");
}

bool TSingleInstance::Claim() {
    QLocalSocket other;
    other.connectToServer(socketPath_);
    if (other.waitForConnected(kConnectTimeoutMs)) {
        other.write(kShowRequest);
        other.waitForBytesWritten(kConnectTimeoutMs);
        other.disconnectFromServer();
        return false;
    }
    QLocalServer::removeServer(socketPath_);  // left by a program that was killed
    server_.listen(socketPath_);              // without it this logger simply runs alone
    return true;
}

void TSingleInstance::serve() {
    while (QLocalSocket* client = server_.nextPendingConnection()) {
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QLocalSocket::readyRead, this, [this, client] {
            if (client->canReadLine() && client->readLine() == kShowRequest)
                emit showRequested();
        });
    }
}
