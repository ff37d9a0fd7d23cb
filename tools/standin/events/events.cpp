/*
 * Keeps a table of WebSocket connections and a capped log of what arrived on them. A connection
 * passes gate() first, which checks its token and parks the username under the peer port; accept()
 * then picks the name up by that port and wires the socket's signals to received(). Closed
 * connections stay in the table with a closing time, so the methods that walk it must skip them.
 */
#include "events.h"

#include "http/server.h"
#include "state/world.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QWebSocket>
#include <QWebSocketServer>

namespace standin {

EventsHub::EventsHub(World &world, Server &server, QObject *parent)
    : QObject(parent)
    , m_world(world)
    , m_server(server)
{
    connect(&server.webSockets(), &QWebSocketServer::newConnection, this, &EventsHub::accept);
}

std::optional<Response> EventsHub::gate(const Request &request)
{
    const auto check = m_world.auth(request);
    if (!check.ok())
        return Response::error(401, QStringLiteral("invalid or missing bearer token"));
    // accept() sees only a socket, not the request, so the peer port is what ties the two
    // together.
    m_pending.insert(request.peerPort, check.username);
    return std::nullopt;
}

void EventsHub::accept()
{
    // One signal may stand for several finished handshakes, so the queue is emptied each time.
    while (m_server.webSockets().hasPendingConnections()) {
        QWebSocket *socket = m_server.webSockets().nextPendingConnection();
        socket->setParent(this);
        Connection c;
        c.id = m_nextId++;
        c.socket = socket;
        // take() also removes the entry, so a later connection that reuses the port cannot inherit
        // this name. Without an entry the username is empty.
        c.username = m_pending.take(socket->peerPort());
        c.connectedAt = QDateTime::currentMSecsSinceEpoch();
        m_connections.append(c);
        // The lambdas capture the id, not a reference to the record: a later append() may move the
        // list's elements.
        const int id = c.id;
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, id](const QString &text) { received(id, text); });
        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [this, id](const QByteArray &data) { received(id, QString::fromUtf8(data)); });
        connect(socket, &QWebSocket::disconnected, this, [this, id, socket] {
            for (auto &connection : m_connections) {
                if (connection.id == id)
                    connection.closedAt = QDateTime::currentMSecsSinceEpoch();
            }
            // Deferred, because this runs inside a signal of the same socket.
            socket->deleteLater();
        });
    }
}

void EventsHub::received(int connectionId, const QString &text)
{
    Connection *connection = nullptr;
    for (auto &c : m_connections) {
        if (c.id == connectionId)
            connection = &c;
    }
    if (!connection)
        return;
    ++connection->messages;
    // Built before parsing, so that unusable messages are logged too, with an "error" in place of
    // "presence".
    QJsonObject entry{{"connection", connectionId},
                      {"username", connection->username},
                      {"time", QDateTime::currentMSecsSinceEpoch()},
                      {"text", text}};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    const QJsonObject message = doc.object();
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        entry["error"] = QStringLiteral("not a JSON object");
    } else if (message.value("key").toString() == QLatin1String("send_watch_data") &&
               message.value("value").isObject()) {
        const QJsonObject v = message.value("value").toObject();
        PresenceRecord record;
        record.username = connection->username;
        record.agent = v.value("agent").toString();
        // toInt() yields 0 for a missing, non-numeric or fractional value; such a message is still
        // recorded.
        record.animeId = v.value("anime_id").toInt();
        record.animeTitle = v.value("anime_title").toString();
        record.episode = v.value("episode").toInt();
        if (v.contains("translation"))
            record.translation = v.value("translation").toString();
        record.time = v.value("time").toInt();
        // Seconds here, while the log entry's time is in milliseconds.
        record.updatedAt = QDateTime::currentSecsSinceEpoch();
        // One record per user and agent: the old one goes and the new one is appended, so the
        // latest update stands last.
        m_world.presence.removeIf([&](const PresenceRecord &r) {
            return r.username == record.username && r.agent == record.agent;
        });
        m_world.presence.append(record);
        entry["presence"] = World::presenceJson(record);
    } else {
        // Also reached when the key is right but its value is not an object.
        entry["error"] = QStringLiteral("unknown key");
    }
    m_messages.append(entry);
    // The oldest go first: message 5001 pushes out message 1.
    while (m_messages.size() > 5000)
        m_messages.removeFirst();
}

int EventsHub::closeAll(bool orderly, int code, const QString &reason)
{
    int count = 0;
    for (auto &c : m_connections) {
        if (!c.socket || c.closedAt)
            continue;
        ++count;
        // The disconnected handler may run during this call. It only sets closedAt and never
        // resizes the table, so the loop stays valid.
        if (orderly)
            c.socket->close(QWebSocketProtocol::CloseCode(code), reason);
        else
            c.socket->abort();
    }
    return count;
}

int EventsHub::sendToAll(const QString &text)
{
    int count = 0;
    for (auto &c : m_connections) {
        if (c.socket && !c.closedAt) {
            c.socket->sendTextMessage(text);
            ++count;
        }
    }
    return count;
}

QJsonObject EventsHub::toJson() const
{
    QJsonArray connections;
    int open = 0;
    for (const auto &c : m_connections) {
        const bool isOpen = c.socket && !c.closedAt;
        open += isOpen ? 1 : 0;
        connections.append(QJsonObject{{"id", c.id},
                                       {"username", c.username},
                                       {"open", isOpen},
                                       {"connectedAt", c.connectedAt},
                                       {"closedAt", c.closedAt},
                                       {"messages", c.messages}});
    }
    return QJsonObject{{"open", open}, {"connections", connections}, {"messages", m_messages}};
}

} // namespace standin
