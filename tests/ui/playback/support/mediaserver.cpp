/*
 * Answers HTTP requests on loopback from the event loop of the thread it lives in. Each new socket
 * feeds serve(), which gathers the request head, logs the path and then picks the answer: a
 * dropped connection first, then an endless body, then a set status, then content. Content added
 * by a test hides a file of the same path in the folder. start() must succeed before url() is of
 * use, as the port is known only then.
 */
#include "mediaserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpSocket>

namespace vokarin::test {

namespace {

QByteArray contentType(const QString &path)
{
    if (path.endsWith(QLatin1String(".m3u8")))
        return "application/vnd.apple.mpegurl";
    if (path.endsWith(QLatin1String(".ts")))
        return "video/mp2t";
    if (path.endsWith(QLatin1String(".mp4")))
        return "video/mp4";
    return "application/octet-stream";
}

QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 416:
        return "Range Not Satisfiable";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    // Keeps the status line complete for a status a test sets that has no case here.
    default:
        return "Status";
    }
}

} // namespace

MediaServer::MediaServer(const QString &root, QObject *parent)
    : QObject(parent)
    , m_root(root)
{
    connect(&m_server, &QTcpServer::newConnection, this, &MediaServer::onConnection);
}

bool MediaServer::start()
{
    // No port is given, so the system picks a free one and servers in parallel tests do not
    // collide.
    return m_server.listen(QHostAddress::LocalHost);
}

QUrl MediaServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(m_server.serverPort()).arg(path));
}

QUrl MediaServer::refusedUrl(const QString &path)
{
    // Bound on the first call only; later calls reuse the same port. An empty URL means that
    // binding failed.
    if (m_refusing.state() != QAbstractSocket::BoundState &&
        !m_refusing.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress))
        return {};
    return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(m_refusing.localPort()).arg(path));
}

void MediaServer::clearFailures()
{
    // Added files, endless paths and the request logs stay as they are.
    m_status.clear();
    m_dropped.clear();
}

void MediaServer::onConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
    }
}

std::optional<QByteArray> MediaServer::contentOf(const QString &path) const
{
    if (const auto added = m_files.constFind(path); added != m_files.cend())
        return *added;
    QFile file(QDir(m_root).filePath(path));
    // No value means a missing file and becomes a 404, while an empty file is still a 200 with an
    // empty body.
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// One request per connection: the answer says "close", which both mpv and Qt
// honour by opening a new connection for the next request.
void MediaServer::serve(QTcpSocket *socket)
{
    if (socket->property("answered").toBool())
        return;
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    // A head may arrive in pieces, so what has come so far is kept on the socket until the blank
    // line that ends it.
    if (!head.contains("\r\n\r\n")) {
        socket->setProperty("head", head);
        return;
    }
    socket->setProperty("answered", true);
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    const QByteArray method = requestLine.value(0);
    QString path = QUrl::fromPercentEncoding(requestLine.value(1));
    path = path.left(path.indexOf(QLatin1Char('?'))).mid(1);
    // Logged before any failure is applied, so dropped and failed requests are counted too.
    m_requests.append(path);
    if (head.contains("\r\nUser-Agent: libmpv"))
        m_mpvRequests.append(path);

    if (m_dropped.contains(path)) {
        socket->abort();
        return;
    }
    if (const auto endless = m_endless.constFind(path); endless != m_endless.cend()) {
        serveEndlessly(socket, *endless);
        return;
    }
    int status = m_status.value(path, 200);
    QByteArray body;
    QByteArray contentRange;
    // Any other set status skips the content, which leaves the body empty.
    if (status == 200) {
        if (const std::optional<QByteArray> content = contentOf(path); !content) {
            status = 404;
        } else {
            body = *content;
            // Byte ranges, as any web server serves them: mpv seeks in an MP4
            // file only when it may ask for a part of it.
            static const QRegularExpression rangeHeader(QStringLiteral("\r\nRange: *bytes=(\\d+)-(\\d*)"),
                                                        QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch range = rangeHeader.match(QString::fromLatin1(head));
            if (range.hasMatch()) {
                const qint64 size = body.size();
                const qint64 from = range.captured(1).toLongLong();
                // The end is inclusive and capped at the last byte. Of 1000 bytes, "100-199" gives
                // 100 bytes and "bytes 100-199/1000"; "990-" gives the last 10.
                const qint64 to = range.captured(2).isEmpty()
                                      ? size - 1
                                      : std::min(size - 1, range.captured(2).toLongLong());
                if (from >= size || from > to) {
                    status = 416;
                    body.clear();
                    contentRange = "bytes */" + QByteArray::number(size);
                } else {
                    status = 206;
                    body = body.mid(from, to - from + 1);
                    contentRange = "bytes " + QByteArray::number(from) + '-' + QByteArray::number(to) + '/' +
                                   QByteArray::number(size);
                }
            }
        }
    }
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    answer += "Content-Type: " + contentType(path) + "\r\n";
    answer += "Accept-Ranges: bytes\r\n";
    if (!contentRange.isEmpty())
        answer += "Content-Range: " + contentRange + "\r\n";
    answer += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    answer += "Connection: close\r\n\r\n";
    socket->write(answer);
    // HEAD still gets the length that GET would have.
    if (method != "HEAD")
        socket->write(body);
    // Closes only after the data already queued has been written, unlike abort() above.
    socket->disconnectFromHost();
}

void MediaServer::serveEndlessly(QTcpSocket *socket, const QByteArray &start)
{
    ++m_endlessOpen;
    // Without a Content-Length, the client can find the end only when the connection closes.
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/vnd.apple.mpegurl\r\n"
                  "Connection: close\r\n\r\n" +
                  start);
    static const QByteArray filler = QByteArray("#EXTINF:2.0,\nseg.ts\n").repeated(4096);
    const auto more = [this, socket] {
        // Each write triggers the next through bytesWritten. Skipping while more than one filler
        // (81920 bytes) waits keeps a slow client from growing the buffer without limit.
        if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() > filler.size())
            return;
        socket->write(filler);
        // Counts filler as it is queued; the headers and `start` are not included.
        m_endlessBytes += filler.size();
    };
    connect(socket, &QTcpSocket::bytesWritten, this, more);
    connect(socket, &QTcpSocket::disconnected, this, [this] { --m_endlessOpen; });
    more();
}

} // namespace vokarin::test
