#include "listener.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <string_view>

namespace standin {

namespace {

Q_LOGGING_CATEGORY(lcListener, "vokarin.standin.http")

// Far above what the client sends (a few hundred bytes of header, pictures of
// a few MB); the caps only keep a runaway peer from filling the memory.
constexpr qint64 maxHeaderBytes = 64 * 1024;
constexpr qint64 maxBodyBytes = 64 * 1024 * 1024;
// How long a refused connection is read and thrown away before it is closed.
constexpr int drainMs = 1000;

// What a request's header says: the request without its body, or why it is refused.
struct Head {
    Request request;
    qint64 bodyLength = 0;
    bool expectsContinue = false;
    int refusal = 0;
    QString why;
};

Head refused(int status, const QString &why)
{
    Head head;
    head.refusal = status;
    head.why = why;
    return head;
}

bool isToken(QByteArrayView text)
{
    constexpr std::string_view others = "!#$%&'*+-.^_`|~";
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum && others.find(c) == std::string_view::npos)
            return false;
    }
    return true;
}

bool isDigits(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// Where the header block ends (after its empty line), or -1. A bare LF ends a
// line as well as CRLF does (RFC 9112, 2.2).
qsizetype headerEnd(const QByteArray &bytes)
{
    for (qsizetype i = bytes.indexOf('\n'); i >= 0; i = bytes.indexOf('\n', i + 1)) {
        if (i + 1 < bytes.size() && bytes.at(i + 1) == '\n')
            return i + 2;
        if (i + 2 < bytes.size() && bytes.at(i + 1) == '\r' && bytes.at(i + 2) == '\n')
            return i + 3;
    }
    return -1;
}

Head parseHead(const QByteArray &block)
{
    QList<QByteArray> lines = block.split('\n');
    for (auto &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }

    const QList<QByteArray> start = lines.first().split(' ');
    if (start.size() != 3 || !isToken(start[0]) || start[1].isEmpty() || !start[2].startsWith("HTTP/"))
        return refused(400, QStringLiteral("malformed request line"));
    if (start[2] != "HTTP/1.1" && start[2] != "HTTP/1.0")
        return refused(505, QStringLiteral("only HTTP/1.0 and HTTP/1.1 are spoken here"));

    Head head;
    Request &r = head.request;
    r.method = start[0];
    // The path and query as Qt HttpServer gave them before: QUrl's tolerant
    // reading of the target, percent-encoding kept.
    const QUrl url = QUrl::fromEncoded(start[1]);
    r.path = url.path(QUrl::FullyEncoded);
    if (r.path.isEmpty())
        r.path = QStringLiteral("/");
    QStringList segments = r.path.split(QLatin1Char('/'));
    segments.removeFirst();
    for (auto &segment : segments)
        segment = QUrl::fromPercentEncoding(segment.toUtf8());
    r.segments = segments;
    r.rawQuery = url.query(QUrl::FullyEncoded);
    r.query.setQuery(r.rawQuery);

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        if (line.isEmpty()) // the block's closing empty line
            continue;
        if (line.startsWith(' ') || line.startsWith('\t'))
            return refused(400, QStringLiteral("folded header lines are not supported"));
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || !isToken(QByteArrayView(line).first(colon)))
            return refused(400, QStringLiteral("malformed header line"));
        r.headers.emplaceBack(line.left(colon), line.mid(colon + 1).trimmed());
    }

    qint64 length = -1;
    for (const auto &[name, value] : std::as_const(r.headers)) {
        if (name.compare("transfer-encoding", Qt::CaseInsensitive) == 0)
            return refused(411, QStringLiteral("a request body needs Content-Length; Transfer-Encoding "
                                               "(chunked) is not supported"));
        if (name.compare("content-length", Qt::CaseInsensitive) != 0)
            continue;
        bool ok = false;
        const qint64 n = isDigits(value) ? value.toLongLong(&ok) : -1;
        if (!ok || (length >= 0 && n != length))
            return refused(400, QStringLiteral("bad Content-Length"));
        length = n;
    }
    if (length > maxBodyBytes)
        return refused(413, QStringLiteral("request bodies end at %1 bytes").arg(maxBodyBytes));
    head.bodyLength = qMax<qint64>(length, 0);
    head.expectsContinue =
        start[2] == "HTTP/1.1" && r.header("expect").compare("100-continue", Qt::CaseInsensitive) == 0;
    return head;
}

} // namespace

HttpListener::HttpListener(QByteArray scheme, Handler handler, QObject *parent)
    : QObject(parent)
    , m_scheme(std::move(scheme))
    , m_handler(std::move(handler))
{
}

bool HttpListener::listen(quint16 port, const std::optional<QSslConfiguration> &tls)
{
    if (tls) {
        auto *server = new QSslServer(this);
        server->setSslConfiguration(*tls);
        m_server = server;
    } else {
        m_server = new QTcpServer(this);
    }
    // A TLS connection is pending once its handshake is done.
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &HttpListener::accept);
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 HttpListener::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QString HttpListener::errorString() const
{
    return m_server ? m_server->errorString() : QString();
}

void HttpListener::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        if (socket->state() != QAbstractSocket::ConnectedState) {
            socket->deleteLater();
            continue;
        }
        m_connections.insert(socket, Connection{});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { forget(socket); });
        // Bytes that came with the TLS handshake were announced before anyone listened.
        if (socket->bytesAvailable() > 0)
            read(socket);
    }
}

void HttpListener::read(QTcpSocket *socket)
{
    const auto found = m_connections.find(socket);
    if (found == m_connections.end())
        return;
    Connection &c = *found;
    if (c.draining) {
        socket->readAll();
        return;
    }
    if (c.busy || socket->state() != QAbstractSocket::ConnectedState)
        return;

    if (!c.request) {
        // Empty lines before a request line are allowed (RFC 9112, 2.2).
        char first = 0;
        while (socket->peek(&first, 1) == 1 && (first == '\r' || first == '\n'))
            socket->skip(1);
        // Peeked, not read: an upgrade leaves its request in the socket.
        const QByteArray bytes = socket->peek(maxHeaderBytes);
        const qsizetype end = headerEnd(bytes);
        if (end < 0) {
            if (bytes.size() >= maxHeaderBytes)
                refuse(socket, c, 431,
                       QStringLiteral("the header is longer than %1 bytes").arg(maxHeaderBytes));
            return;
        }
        Head head = parseHead(bytes.left(end));
        if (head.refusal) {
            refuse(socket, c, head.refusal, head.why);
            return;
        }
        Request &request = head.request;
        request.scheme = m_scheme;
        request.peer = socket->peerAddress();
        request.peerPort = socket->peerPort();

        if (request.isWebSocketUpgrade()) {
            // QWebSocketServer finds the end of the handshake by CRLF CRLF only.
            if (head.bodyLength > 0 || !bytes.left(end).endsWith("\r\n\r\n")) {
                refuse(socket, c, 400, QStringLiteral("malformed WebSocket upgrade"));
                return;
            }
            c.busy = true;
            m_handler(std::move(request), socket);
            return;
        }

        socket->skip(end);
        c.bodyLength = head.bodyLength;
        c.request = std::move(request);
        if (head.expectsContinue && socket->bytesAvailable() < c.bodyLength)
            socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    }

    if (socket->bytesAvailable() < c.bodyLength)
        return;
    Request request = std::move(*c.request);
    c.request.reset();
    request.body = socket->read(c.bodyLength);
    c.busy = true;
    // The handler may answer, or cut this and every other connection, before
    // it returns: c is not touched after it.
    m_handler(std::move(request), socket);
}

void HttpListener::refuse(QTcpSocket *socket, Connection &connection, int status, const QString &why)
{
    qCWarning(lcListener, "%s port %d: %d to a request that cannot be read: %s", m_scheme.constData(),
              int(port()), status, qPrintable(why));
    connection.busy = true;
    connection.draining = true;
    connection.request.reset();
    const Response answer = Response::error(status, why);
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) +
                  "\r\nContent-Type: " + answer.contentType + "\r\nContent-Length: " +
                  QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n" + answer.body);
    socket->readAll();
    // The client closes on "Connection: close". Closing first, while it may
    // still be sending, would reset the connection under the answer.
    QTimer::singleShot(drainMs, socket, [socket] { socket->disconnectFromHost(); });
}

void HttpListener::answered(QTcpSocket *socket)
{
    const auto found = m_connections.find(socket);
    if (found == m_connections.end())
        return;
    found->busy = false;
    // Later, not now: the answer may have been written from inside the
    // handler that got the request.
    QMetaObject::invokeMethod(
        this,
        [this, guarded = QPointer<QTcpSocket>(socket)] {
            if (guarded)
                read(guarded);
        },
        Qt::QueuedConnection);
}

void HttpListener::release(QTcpSocket *socket)
{
    m_connections.remove(socket);
    disconnect(socket, nullptr, this, nullptr);
}

void HttpListener::abortAll()
{
    // abort() reports the disconnection at once, and forget() edits the table.
    const QList<QTcpSocket *> sockets = m_connections.keys();
    for (QTcpSocket *socket : sockets)
        socket->abort();
}

void HttpListener::forget(QTcpSocket *socket)
{
    if (m_connections.remove(socket))
        socket->deleteLater();
}

} // namespace standin
