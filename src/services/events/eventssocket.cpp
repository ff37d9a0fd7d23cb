/*
 * Keeps an event connection going in a cycle: start() opens a socket, a failed open or a later
 * failure arms a single-shot timer, and its timeout opens the next socket. connectSocket()
 * suspends while a socket opens, so it checks afterwards whether the socket still exists and
 * whether stop() has run. m_stopped ends the cycle and is never reset.
 */
#include "services/events/eventssocket.h"

#include "platform/hostbridge.h"

#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcEvents, "vokarin.core.events")

namespace vokarin {

EventsSocket::EventsSocket(HostBridge &bridge, QUrl url, AccessToken accessToken, QObject *parent)
    : QObject(parent)
    , m_bridge(bridge)
    , m_url(std::move(url))
    , m_accessToken(std::move(accessToken))
{
    m_reconnect.setSingleShot(true);
    m_reconnect.setInterval(reconnectDelayMs);
    m_reconnect.setTimerType(Qt::PreciseTimer);
    connect(&m_reconnect, &QTimer::timeout, this, [this] {
        qCInfo(lcEvents).noquote() << "🔄 Повторное подключение...";
        connectSocket(true);
    });
}

void EventsSocket::start()
{
    if (m_started)
        return;
    m_started = true;
    connectSocket(false);
}

void EventsSocket::stop()
{
    // Set before the aborts, so that a failure they report cannot arm the timer again.
    m_stopped = true;
    m_reconnect.stop();
    // m_current does not cover a socket still being opened, so the direct children are searched
    // instead.
    for (BridgeSocket *socket : findChildren<BridgeSocket *>(Qt::FindDirectChildrenOnly))
        socket->abort();
}

QCoro::Task<void> EventsSocket::connectSocket(bool reconnect)
{
    const QString access = m_accessToken();
    // After a failure m_current may still point to the broken socket, so a reconnect must pass
    // even when it is set.
    if (m_stopped || (m_current && !reconnect))
        co_return;
    QPointer<BridgeSocket> socket = m_bridge.createWebSocket(this);
    BridgeSocket::Headers headers;
    headers.append({QStringLiteral("Authorization"), QStringLiteral("Bearer ") + access});
    const QString error = co_await socket->open(m_url, headers);
    // Checked before any member is read: the socket may have been deleted during the wait,
    // possibly along with this object.
    if (!socket)
        co_return;
    if (m_stopped) {
        socket->deleteLater();
        co_return;
    }
    if (!error.isEmpty()) {
        socket->deleteLater();
        onConnectFailed(error);
        co_return;
    }
    onConnected(socket);
}

void EventsSocket::onConnectFailed(const QString &error)
{
    qCWarning(lcEvents).noquote() << "❌ Ошибка при подключении:" << error;
    scheduleReconnect();
}

void EventsSocket::onConnected(BridgeSocket *socket)
{
    if (m_current && m_current != socket)
        m_current->deleteLater();
    // Set before currentChanged(), so that slots calling current() get the new socket.
    m_current = socket;
    qCInfo(lcEvents).noquote() << "✅ WebSocket подключен";
    connect(socket, &BridgeSocket::message, this, &EventsSocket::onMessage);
    connect(socket, &BridgeSocket::failed, this, [this, socket](const QString &e) { onFailure(socket, e); });
    Q_EMIT currentChanged();
}

void EventsSocket::onMessage(const QJsonObject &frame)
{
    // Messages from the service are only logged; an orderly close stays closed.
    qCInfo(lcEvents).noquote() << "📩 Сообщение от сервера:"
                               << QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

void EventsSocket::onFailure(BridgeSocket *socket, const QString &error)
{
    // Drops the socket's signal connections, so one broken connection is handled once; the socket
    // itself stays current until onConnected() replaces it.
    socket->disconnect();
    qCInfo(lcEvents).noquote() << "📩 Сообщение от сервера:" << error;
    scheduleReconnect();
}

void EventsSocket::scheduleReconnect()
{
    if (!m_stopped && !m_reconnect.isActive())
        m_reconnect.start();
}

} // namespace vokarin
