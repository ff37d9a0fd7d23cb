/*
 * Wraps one QWebSocket so that connecting is an awaitable call and what follows arrives as
 * signals. open() sets the four shared flags, starts the socket and waits until endOpen() emits
 * openEnded, which a state change or an error brings about. While m_opening is set, the error and
 * disconnect handlers report nothing, because open()'s result carries the outcome. Afterwards
 * m_closedByUs and m_failed decide what is told: nothing after a local close, otherwise one
 * failure or one Close record.
 */
#include "platform/bridgesocket.h"

#include "platform/websocketerror.h"

#include <QCoro/QCoroSignal>
#include <QJsonArray>
#include <QNetworkRequest>

namespace vokarin {

namespace {
QJsonArray bytesAsArray(const QByteArray &bytes)
{
    QJsonArray out;
    // Plain char may be signed, so the byte goes through unsigned char first: 0xFF becomes 255,
    // not -1.
    for (const char b : bytes)
        out.append(static_cast<int>(static_cast<unsigned char>(b)));
    return out;
}
} // namespace

BridgeSocket::BridgeSocket(QObject *parent)
    : QObject(parent)
{
    connect(&m_socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
        Q_EMIT message({{QStringLiteral("type"), QStringLiteral("Text")}, {QStringLiteral("data"), text}});
    });
    connect(&m_socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &bytes) {
        Q_EMIT message({{QStringLiteral("type"), QStringLiteral("Binary")},
                        {QStringLiteral("data"), bytesAsArray(bytes)}});
    });
    connect(&m_socket, &QWebSocket::pong, this, [this](quint64, const QByteArray &payload) {
        Q_EMIT message({{QStringLiteral("type"), QStringLiteral("Pong")},
                        {QStringLiteral("data"), bytesAsArray(payload)}});
    });
    connect(&m_socket, platform::webSocketError, this, &BridgeSocket::onError);
    connect(&m_socket, &QWebSocket::disconnected, this, &BridgeSocket::onDisconnected);
    // An open ends connected, or unconnected again: refused, failed, or
    // aborted (an abort raises no error, so the state is what tells).
    connect(&m_socket, &QWebSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::ConnectedState || state == QAbstractSocket::UnconnectedState)
            endOpen();
    });
}

QCoro::Task<QString> BridgeSocket::open(QUrl url, Headers headers)
{
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name.toUtf8(), value.toUtf8());
    // The flags describe one connection, so what the previous one left behind must be cleared
    // before the socket can emit anything.
    m_failed = false;
    m_closedByUs = false;
    m_opening = true;
    m_openEnded = false;
    // Listening before the open starts: a bad address fails within it.
    QCoro::Task<std::tuple<>> ended = qCoro(this, &BridgeSocket::openEnded);
    m_socket.open(request);
    co_await std::move(ended);
    // Cleared only after the wait, so a drop between the signal and this point is still open()'s
    // to report; the state test below then sees it and gives an error.
    m_opening = false;
    if (m_socket.state() == QAbstractSocket::ConnectedState)
        co_return QString();
    const QString text = errorText(m_socket.error());
    // An empty result means connected, so a failure without a text of its own, such as an abort,
    // needs this fallback.
    co_return text.isEmpty() ? QStringLiteral("IO error: connection failed") : text;
}

void BridgeSocket::send(const QString &text)
{
    m_socket.sendTextMessage(text);
}

// Once per open: open() resumes through a queued call, and a second one
// would reach it after it has returned.
void BridgeSocket::endOpen()
{
    // A refused connect can come here twice, from the error and from the state change; the first
    // one wins.
    if (!m_opening || m_openEnded)
        return;
    m_openEnded = true;
    Q_EMIT openEnded();
}

void BridgeSocket::abort()
{
    // Set before the call, because the socket may emit disconnected from inside abort() and
    // onDisconnected() reads the flag. It stays set until the next open().
    m_closedByUs = true;
    m_socket.abort();
}

void BridgeSocket::disconnect()
{
    m_closedByUs = true;
    m_socket.close(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("Disconnected by client"));
}

QString BridgeSocket::errorText(QAbstractSocket::SocketError error) const
{
    // No error and no message: returning nothing avoids a bare prefix and lets open() put in its
    // own text.
    if (error == QAbstractSocket::UnknownSocketError && m_socket.errorString().isEmpty())
        return {};
    // Transport and proxy failures get the "IO error" prefix; whatever else the socket raises,
    // handshake errors among them, counts as a protocol error.
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::SocketAccessError:
    case QAbstractSocket::SocketResourceError:
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::TemporaryError:
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyNotFoundError:
        return QStringLiteral("IO error: ") + m_socket.errorString();
    default:
        return QStringLiteral("WebSocket protocol error: ") + m_socket.errorString();
    }
}

void BridgeSocket::onError(QAbstractSocket::SocketError error)
{
    // A failed connect is answered by open(); only failures of a live
    // connection are reported to the listeners.
    if (m_opening) {
        endOpen();
        return;
    }
    // One failure at most is reported per connection, and none once this side has ended it.
    if (m_closedByUs || m_failed)
        return;
    m_failed = true;
    Q_EMIT failed(errorText(error));
}

void BridgeSocket::onDisconnected()
{
    // An error is often followed by disconnected; m_failed keeps that second signal from adding a
    // Close record to the failure already sent.
    if (m_opening || m_closedByUs || m_failed)
        return;
    const auto code = m_socket.closeCode();
    if (code == QWebSocketProtocol::CloseCodeAbnormalDisconnection) {
        // The peer went away without a Close frame.
        m_failed = true;
        Q_EMIT failed(QStringLiteral("IO error: ") +
                      (m_socket.errorString().isEmpty()
                           ? QStringLiteral("connection reset without closing handshake")
                           : m_socket.errorString()));
        return;
    }
    // The peer closed with a handshake, so this is an ordinary record and not a failure, for
    // example code 1000 with an empty reason.
    Q_EMIT message(
        {{QStringLiteral("type"), QStringLiteral("Close")},
         {QStringLiteral("data"), QJsonObject{{QStringLiteral("code"), static_cast<int>(code)},
                                              {QStringLiteral("reason"), m_socket.closeReason()}}}});
}

} // namespace vokarin
