#include "platform/singleinstance.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>

#include <memory>

namespace vokarin {

namespace {
constexpr int kHandOverTimeoutMs = 3000;
constexpr qint64 kMaxMessageBytes = 1 << 20;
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
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (handOver(arguments, workingDirectory))
            return false;
        if (m_server.listen(m_name))
            return true;
        if (m_server.serverError() == QAbstractSocket::AddressInUseError) {
            // Nobody answered on it (handOver failed): a copy that crashed left it.
            QLocalServer::removeServer(m_name);
            if (m_server.listen(m_name))
                return true;
        }
    }
    // No lock to be had: run anyway rather than refuse to start.
    return true;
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
