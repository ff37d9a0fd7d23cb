#pragma once

#include "platform/bridgesocket.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <functional>

namespace vokarin {

class HostBridge;

/// The connection to the service's event channel. Started once per run; after
/// a failed connect or a broken connection it tries again every 3000 ms, after
/// an orderly close it stays closed. `current()` is the last connection that
/// succeeded (the player sends its messages through it).
class EventsSocket : public QObject {
    Q_OBJECT
public:
    static constexpr int reconnectDelayMs = 3000;
    using AccessToken = std::function<QString()>;

    EventsSocket(HostBridge &bridge, QUrl url, AccessToken accessToken, QObject *parent = nullptr);

    /// Connects the first time; later calls do nothing.
    void start();
    /// Closes the channel for good, also a connection still being opened; no
    /// reconnect follows.
    void stop();
    [[nodiscard]] bool started() const { return m_started; }
    [[nodiscard]] BridgeSocket *current() const { return m_current; }

Q_SIGNALS:
    void currentChanged();

private:
    QCoro::Task<void> connectSocket(bool reconnect);
    void onConnected(BridgeSocket *socket);
    void onConnectFailed(const QString &error);
    void onMessage(const QJsonObject &frame);
    void onFailure(BridgeSocket *socket, const QString &error);
    void scheduleReconnect();

    HostBridge &m_bridge;
    QUrl m_url;
    AccessToken m_accessToken;
    QPointer<BridgeSocket> m_current;
    QTimer m_reconnect;
    bool m_started = false;
    bool m_stopped = false;
};

} // namespace vokarin
