#include "platform/singleinstance.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QLockFile>

#include <memory>

namespace vokarin {

namespace {
constexpr int kHandOverTimeoutMs = 3000;
constexpr qint64 kMaxMessageBytes = 1 << 20;
// Long enough for every copy of a burst to take its turn; a copy that holds
// the lock longer (it waits for a running copy that does not answer) only
// costs the others their guarantee, never their start.
constexpr int kTurnTimeoutMs = 10000;
} // namespace

SingleInstance::SingleInstance(QString serverName, QObject *parent)
    : QObject(parent)
    , m_name(std::move(serverName))
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
}

bool SingleInstance::claim(const QStringList &arguments, const QString &workingDirectory)
{
    // Copies started together take turns: each one either reaches a copy that
    // already listens or listens itself before the next one looks, so a copy
    // never takes over a name another one has just bound but not yet listens
    // on. Without the lock (no writable folder, or a copy holds it too long)
    // the steps below still run, only without that guarantee.
    QLockFile turn(lockPath());
    (void)turn.tryLock(kTurnTimeoutMs);
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (handOver(arguments, workingDirectory))
            return false;
        if (m_server.listen(m_name))
            return true;
        if (m_server.serverError() == QAbstractSocket::AddressInUseError) {
            // Another copy may have taken the name since the first try: ask
            // again before treating the name as left by a copy that crashed.
            if (handOver(arguments, workingDirectory))
                return false;
            QLocalServer::removeServer(m_name);
            if (m_server.listen(m_name))
                return true;
        }
    }
    // No lock to be had: run anyway rather than refuse to start.
    return true;
}

QString SingleInstance::lockPath() const
{
    // Beside the socket when the name is a path; a bare name lives in the
    // temporary folder, as QLocalServer places it.
    const QString base = QDir::isAbsolutePath(m_name) ? m_name : QDir(QDir::tempPath()).filePath(m_name);
    return base + QStringLiteral(".lock");
}

bool SingleInstance::handOver(const QStringList &arguments, const QString &workingDirectory) const
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(kHandOverTimeoutMs))
        return false;
    const QByteArray message =
        QJsonDocument(QJsonObject{{QStringLiteral("args"), QJsonArray::fromStringList(arguments)},
                                  {QStringLiteral("cwd"), workingDirectory}})
            .toJson(QJsonDocument::Compact);
    socket.write(message);
    socket.flush();
    // The running copy closes the connection once it has the message.
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(kHandOverTimeoutMs)) {
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kHandOverTimeoutMs);
    return true;
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] {
            buffer->append(socket->readAll());
            if (buffer->size() > kMaxMessageBytes)
                socket->abort();
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const QJsonObject msg = QJsonDocument::fromJson(*buffer).object();
            socket->deleteLater();
            const QJsonValue args = msg.value(QStringLiteral("args"));
            if (!args.isArray())
                return;
            QStringList arguments;
            for (const QJsonValue &a : args.toArray())
                arguments << a.toString();
            Q_EMIT secondInstance(arguments, msg.value(QStringLiteral("cwd")).toString());
        });
    }
}

} // namespace vokarin
