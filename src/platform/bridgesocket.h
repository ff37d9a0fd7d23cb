#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>
#include <QWebSocket>

namespace vokarin {

/// One WebSocket connection driven by the interface. Incoming frames reach
/// `message` as records {"type": "Text" | "Binary" | "Pong" | "Close", "data": …};
/// a read failure reaches `failed` as its text ("IO error: …" or
/// "WebSocket protocol error: …").
class BridgeSocket : public QObject {
    Q_OBJECT
public:
    using Headers = QList<QPair<QString, QString>>;

    explicit BridgeSocket(QObject *parent = nullptr);

    /// Connects with the given extra request headers. Resolves with an empty text
    /// once connected, else with the error text.
    [[nodiscard]] QCoro::Task<QString> open(QUrl url, Headers headers);

    void send(const QString &text);
    /// Sends a Close frame, code 1000, reason "Disconnected by client".
    void disconnect();
    /// Drops the connection without a word, also one still being opened:
    /// open() then resolves with an error.
    void abort();

    [[nodiscard]] bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

Q_SIGNALS:
    void message(const QJsonObject &frame);
    void failed(const QString &error);
    /// An open() under way ended, connected or not; open() waits for it.
    void openEnded();

private:
    void endOpen();
    void onError(QAbstractSocket::SocketError error);
    void onDisconnected();
    [[nodiscard]] QString errorText(QAbstractSocket::SocketError error) const;

    QWebSocket m_socket;
    bool m_failed = false;
    bool m_closedByUs = false;
    bool m_opening = false;
    bool m_openEnded = false;
};

} // namespace vokarin
