#pragma once

#include "http/message.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>

class QWebSocket;

namespace standin {

class Server;
class World;

// The events socket ("events/ws/connect"): accepts connections that carry a
// valid bearer token, turns each "send_watch_data" message into the sender's
// presence record (read back by "events/presense"), and lets the control API
// see the messages, push one, or close every socket.
class EventsHub : public QObject {
    Q_OBJECT
public:
    EventsHub(World &world, Server &server, QObject *parent = nullptr);

    // Server::webSocketGate: nullopt accepts the upgrade.
    std::optional<Response> gate(const Request &request);

    // orderly = close frame (the client does not reconnect); otherwise the
    // TCP connection is cut (the client sees an error and reconnects).
    int closeAll(bool orderly, int code, const QString &reason);
    int sendToAll(const QString &text);
    void clearMessages() { m_messages = QJsonArray(); }
    [[nodiscard]] QJsonObject toJson() const;

private:
    void accept();
    void received(int connection, const QString &text);

    struct Connection {
        int id = 0;
        QPointer<QWebSocket> socket;
        QString username;
        qint64 connectedAt = 0;
        qint64 closedAt = 0;
        int messages = 0;
    };

    World &m_world;
    Server &m_server;
    QHash<quint16, QString> m_pending; // peer port of an accepted upgrade -> user
    QList<Connection> m_connections;
    QJsonArray m_messages;
    int m_nextId = 1;
};

} // namespace standin
