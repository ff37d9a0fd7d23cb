/*
 * Takes local connections and turns their bytes into frames. Each complete frame is recorded,
 * answered, and then announced by a signal. The public settings are read when an answer is made,
 * so a test must set them before the client's frame is handled.
 */
#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QtEndian>

namespace vokarin::test {

/// Plays the Discord desktop application on a local socket: it speaks the IPC
/// frame format (little-endian op code and length, then JSON), records every
/// frame it receives and answers as told.
class DiscordPeer : public QObject {
    Q_OBJECT
public:
    struct Frame {
        quint32 op;
        QJsonObject body;
    };
    // Silent leaves the handshake without a reply and the connection open.
    enum class Handshake { Ready, Close, Silent };

    Handshake handshake = Handshake::Ready;
    /// When set, SET_ACTIVITY is refused with this message.
    QString activityError;
    QList<Frame> received;

    explicit DiscordPeer(QObject *parent = nullptr)
        : QObject(parent)
    {
        connect(&m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *socket = m_server.nextPendingConnection()) {
                m_client = socket;
                connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrames(socket); });
            }
        });
    }

    bool listen(const QString &path)
    {
        // On Unix, a socket file left by a crashed run would otherwise make listen fail.
        QLocalServer::removeServer(path);
        return m_server.listen(path);
    }

    /// Closes the server and drops the connection, as a quitting Discord does.
    void quit()
    {
        // Closing the server only stops listening; the accepted connection has to be aborted
        // separately.
        m_server.close();
        if (m_client)
            m_client->abort();
    }

    static QByteArray frame(quint32 op, const QJsonObject &body)
    {
        const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
        QByteArray bytes(8, Qt::Uninitialized);
        qToLittleEndian<quint32>(op, bytes.data());
        // The length counts the UTF-8 bytes of the JSON without the header: op 1 with an empty
        // object gives 01 00 00 00 02 00 00 00, then the two bytes of {}.
        qToLittleEndian<quint32>(quint32(json.size()), bytes.data() + 4);
        return bytes + json;
    }

Q_SIGNALS:
    void frameReceived();

private:
    void readFrames(QLocalSocket *socket)
    {
        // One readyRead can bring several frames or part of one, so whole frames are taken until
        // too few bytes remain.
        while (socket->bytesAvailable() >= 8) {
            char header[8];
            // Peeking keeps the header in the socket, so an incomplete frame is parsed afresh at
            // the next readyRead. With a length of 20, 25 available bytes are short of the 28
            // needed and nothing is consumed.
            socket->peek(header, 8);
            const auto length = qFromLittleEndian<quint32>(header + 4);
            if (socket->bytesAvailable() < 8 + qint64(length))
                return;
            socket->skip(8);
            const Frame received{qFromLittleEndian<quint32>(header),
                                 QJsonDocument::fromJson(socket->read(length)).object()};
            // Recorded before the signal, so a slot already finds the frame in the list.
            this->received << received;
            answer(socket, received);
            Q_EMIT frameReceived();
        }
    }

    void answer(QLocalSocket *socket, const Frame &request)
    {
        if (request.op == 0) {
            if (handshake == Handshake::Ready)
                socket->write(
                    frame(1, {{"cmd", "DISPATCH"}, {"evt", "READY"}, {"data", QJsonObject{{"v", 1}}}}));
            else if (handshake == Handshake::Close)
                socket->write(frame(2, {{"code", 4000}, {"message", "Invalid Client ID"}}));
            return;
        }
        // Frames with other op codes are recorded but get no answer.
        if (request.op != 1)
            return;
        // Echoed in both success and error answers, so the client can match them to its request.
        const QJsonValue nonce = request.body.value("nonce");
        // An unrelated event first: the client must wait for its own answer.
        socket->write(frame(1, {{"cmd", "DISPATCH"}, {"evt", "ACTIVITY_JOIN"}, {"nonce", QJsonValue::Null}}));
        if (activityError.isEmpty())
            socket->write(frame(1, {{"cmd", "SET_ACTIVITY"},
                                    {"data", request.body.value("args")},
                                    {"evt", QJsonValue::Null},
                                    {"nonce", nonce}}));
        else
            socket->write(frame(1, {{"cmd", "SET_ACTIVITY"},
                                    {"data", QJsonObject{{"code", 4000}, {"message", activityError}}},
                                    {"evt", "ERROR"},
                                    {"nonce", nonce}}));
    }

    QLocalServer m_server;
    // Holds the latest connection only, and turns null once that socket is deleted.
    QPointer<QLocalSocket> m_client;
};

} // namespace vokarin::test
