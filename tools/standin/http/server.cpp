/*
 * Takes each request from a listener to its answer. handle() sorts out control calls and misplaced
 * upgrades, logs the rest and takes a fault for it, and proceed() then drops, upgrades, fakes or
 * routes the request, at once or after the fault's delay. Answers to ordinary requests meet in
 * respond(), which writes them and completes the log entry under the sequence number given at the
 * start. Since an answer can come long after its request, requests are copied and sockets are held
 * through QPointer and checked again before use.
 */
#include "server.h"

#include "listener.h"

#include <QFile>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace standin {

namespace {

const QString controlPrefix = QStringLiteral("/__control");

// The slash is part of the prefix test so that a path such as "/__controls" stays an ordinary,
// logged request.
bool isControl(const Request &request)
{
    return request.path == controlPrefix || request.path.startsWith(controlPrefix + QLatin1Char('/'));
}

// A body that starts like the service's JSON and breaks off.
const QByteArray malformedBody = R"({"statusCode":200,"content":[{"id":1,"titles":{"russian":"Оборван)";

} // namespace

// Builds the whole answer in memory and writes it in one call. For a file, fullLength holds the
// number of bytes to announce; -1 means there is no file and the body's own size counts.
void writeResponse(QTcpSocket *socket, const Request &request, const Response &response, int *statusWritten)
{
    int status = response.status;
    QByteArray body = response.body;
    HeaderList headers = response.headers;
    qint64 fullLength = -1;

    if (!response.filePath.isEmpty()) {
        QFile file(response.filePath);
        if (!file.open(QIODevice::ReadOnly)) {
            writeResponse(socket, request, Response::error(404, QStringLiteral("file not found")),
                          statusWritten);
            return;
        }
        const qint64 size = file.size();
        headers.emplaceBack("Accept-Ranges", "bytes");
        qint64 from = 0;
        qint64 to = size - 1;
        const QByteArray range = request.header("range").trimmed();
        static const QRegularExpression rangeForm(QStringLiteral(R"(^bytes=(\d*)-(\d*)$)"));
        const auto m = rangeForm.match(QString::fromLatin1(range));
        // A header that does not fit the form, such as "bytes=-" or the list "bytes=0-1,5-6", is
        // ignored and the whole file is sent with the response's own status.
        if (!range.isEmpty() && m.hasMatch() && !(m.captured(1).isEmpty() && m.captured(2).isEmpty())) {
            if (m.captured(1).isEmpty()) { // suffix: the last N bytes
                // With a size of 1000, "bytes=-200" gives 800 to 999, and "bytes=-5000" is held at
                // 0 and gives the whole file.
                from = qMax<qint64>(0, size - m.captured(2).toLongLong());
            } else {
                from = m.captured(1).toLongLong();
                // An end past the file is cut to its last byte: "bytes=900-4999" of 1000 bytes
                // becomes 900 to 999. Without an end, to keeps that last byte.
                if (!m.captured(2).isEmpty())
                    to = qMin(size - 1, m.captured(2).toLongLong());
            }
            if (from >= size || from > to) {
                Response unsatisfiable = Response::error(416);
                unsatisfiable.headers.emplaceBack("Content-Range", "bytes */" + QByteArray::number(size));
                writeResponse(socket, request, unsatisfiable, statusWritten);
                return;
            }
            status = 206;
            headers.emplaceBack("Content-Range", "bytes " + QByteArray::number(from) + '-' +
                                                     QByteArray::number(to) + '/' + QByteArray::number(size));
        }
        // Both ends are inclusive, hence the + 1; an empty file without a range has to = -1 and so
        // a length of 0.
        fullLength = to - from + 1;
        // HEAD skips the read, yet Content-Length below still states the length that GET would
        // send.
        if (request.method != "HEAD") {
            file.seek(from);
            body = file.read(fullLength);
        }
    }

    const bool head = request.method == "HEAD";
    const bool close = request.header("connection").compare("close", Qt::CaseInsensitive) == 0;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    if (!response.contentType.isEmpty())
        out += "Content-Type: " + response.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(fullLength >= 0 ? fullLength : body.size()) + "\r\n";
    out += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    for (const auto &[name, value] : headers)
        out += name + ": " + value + "\r\n";
    out += "\r\n";
    if (!head)
        out += body;
    socket->write(out);
    // disconnectFromHost() lets the pending bytes go out before it closes; abort() here would lose
    // the answer.
    if (close)
        socket->disconnectFromHost();
    if (statusWritten)
        *statusWritten = status;
}

// The WebSocket server is not made to listen here: upgrade() hands it sockets that the plain
// listener accepted, hence the non-secure mode.
Server::Server(QObject *parent)
    : QObject(parent)
    , m_webSockets(QStringLiteral("vokarin-standin"), QWebSocketServer::NonSecureMode)
{
}

bool Server::listen(quint16 port, QString *error)
{
    m_plain = new HttpListener(
        "http", [this](Request request, QTcpSocket *socket) { handle(std::move(request), socket); }, this);
    if (!m_plain->listen(port)) {
        *error = QStringLiteral("cannot listen on 127.0.0.1:%1 (in use by another stand-in?): %2")
                     .arg(port)
                     .arg(m_plain->errorString());
        return false;
    }
    return true;
}

bool Server::listenTls(quint16 port, const QSslConfiguration &tls, QString *error)
{
    m_tls = new HttpListener(
        "https", [this](Request request, QTcpSocket *socket) { handle(std::move(request), socket); }, this);
    if (!m_tls->listen(port, tls)) {
        *error =
            QStringLiteral("cannot listen on 127.0.0.1:%1 (TLS): %2").arg(port).arg(m_tls->errorString());
        return false;
    }
    return true;
}

quint16 Server::port() const
{
    // Gives the listener's port and not the one asked for, which matters when 0 was passed to get
    // a free one; 0 before listen() was called.
    return m_plain ? m_plain->port() : 0;
}

quint16 Server::tlsPort() const
{
    return m_tls ? m_tls->port() : 0;
}

HttpListener *Server::listenerOf(const Request &request) const
{
    return request.scheme == "https" ? m_tls : m_plain;
}

void Server::dropConnections()
{
    for (HttpListener *listener : {m_plain, m_tls}) {
        // Either pointer is null until its listen call has been made.
        if (listener)
            listener->abortAll();
    }
}

void Server::handle(Request request, QTcpSocket *socket)
{
    QPointer<QTcpSocket> guarded(socket);
    const bool upgrade = request.isWebSocketUpgrade();
    // The events socket lives on the plain port only, and the control API has none.
    if (upgrade && (request.scheme != "http" || isControl(request))) {
        refuse(socket, request, Response::error(404));
        return;
    }

    if (!upgrade && request.scheme == "http" && isControl(request)) {
        bool deferred = false;
        // The sink may run after this function has returned, so it holds its own copy of the
        // request and the guarded pointer. Sequence number 0 tells respond() that there is no log
        // entry to complete.
        auto sink = [this, guarded, request](Response response) {
            respond(guarded, request, std::move(response), 0, 0);
        };
        Response response = m_control.dispatch(request, sink, &deferred);
        if (!deferred)
            respond(guarded, request, std::move(response), 0, 0);
        return;
    }

    // Logged before the fault is looked up, so that requests which end up delayed or dropped
    // appear in the log too.
    const qint64 seq = m_log.append(request);
    std::optional<Fault> fault = m_faults.take(request);
    if (fault && fault->delayMs > 0) {
        // Everything is captured by value for the wait. With this as the context object, the timer
        // does not fire once the server is destroyed.
        QTimer::singleShot(fault->delayMs, this,
                           [this, request, guarded, seq, fault] { proceed(request, guarded, seq, fault); });
        return;
    }
    proceed(request, guarded, seq, fault);
}

void Server::proceed(const Request &request, QPointer<QTcpSocket> socket, qint64 seq,
                     const std::optional<Fault> &fault)
{
    const int faultId = fault ? fault->id : 0;
    // The client may have left during a delay; the outcome is then logged with status 0, as no
    // answer was written.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
        m_log.setOutcome(seq, 0, faultId, QStringLiteral("client gone"));
        return;
    }
    // Tested before the upgrade branch, so a drop ends WebSocket handshakes as well as plain
    // requests.
    if (fault && fault->drop) {
        m_log.setOutcome(seq, 0, faultId, QStringLiteral("dropped"));
        socket->abort();
        return;
    }
    if (request.isWebSocketUpgrade()) {
        upgrade(request, socket, seq, fault);
        return;
    }
    // A fault that only delays falls through to the router and gets the real answer. Malformed
    // wins over a given body, and either goes out as 200 unless the fault names a status; a status
    // alone, say 503, becomes an error answer with the message "injected".
    if (fault && (fault->status || fault->malformed || fault->body)) {
        Response response;
        response.status = fault->status ? fault->status : 200;
        if (fault->malformed) {
            response.contentType = "application/json; charset=utf-8";
            response.body = malformedBody;
        } else if (fault->body) {
            response.contentType = fault->contentType.isEmpty()
                                       ? QByteArray("application/json; charset=utf-8")
                                       : fault->contentType;
            response.body = *fault->body;
        } else {
            response = Response::error(response.status, QStringLiteral("injected"));
        }
        respond(socket, request, std::move(response), seq, faultId);
        return;
    }

    const Router &router = request.scheme == "https" ? m_tlsRoutes : m_routes;
    bool deferred = false;
    auto sink = [this, socket, request, seq, faultId](Response response) {
        respond(socket, request, std::move(response), seq, faultId);
    };
    Response response = router.dispatch(request, sink, &deferred);
    if (!deferred)
        respond(socket, request, std::move(response), seq, faultId);
}

void Server::respond(QPointer<QTcpSocket> socket, const Request &request, Response response, qint64 seq,
                     int faultId)
{
    // Checked again because a deferred answer can arrive after the client has gone.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
        if (seq)
            m_log.setOutcome(seq, 0, faultId, QStringLiteral("client gone"));
        return;
    }
    int status = 0;
    writeResponse(socket, request, response, &status);
    listenerOf(request)->answered(socket);
    if (seq)
        m_log.setOutcome(seq, status, faultId);
    if (m_verbose)
        std::fprintf(stderr, "%s %s%s%s -> %d\n", request.method.constData(), qPrintable(request.path),
                     request.rawQuery.isEmpty() ? "" : "?", qPrintable(request.rawQuery), status);
}

// Either refuses the handshake or passes the socket on. A status from the fault comes first and
// the gate is then not asked; next the path must be known to the plain routes and a gate must be
// set, or the answer is 404; last the gate decides, where nullopt means accept.
void Server::upgrade(const Request &request, QTcpSocket *socket, qint64 seq,
                     const std::optional<Fault> &fault)
{
    // A fault's body or malformed answer has no meaning for a handshake: only
    // its status (or drop, or delay) applies.
    const int faultId = fault ? fault->id : 0;
    std::optional<Response> refusal;
    if (fault && fault->status)
        refusal = Response::error(fault->status, QStringLiteral("injected"));
    else if (!m_routes.knows(request) || !webSocketGate)
        refusal = Response::error(404);
    else
        refusal = webSocketGate(request);
    if (refusal) {
        m_log.setOutcome(seq, refusal->status, faultId);
        refuse(socket, request, *refusal);
        return;
    }
    m_log.setOutcome(seq, 101, faultId);
    // The handshake is still unread in the socket: QWebSocketServer reads it,
    // whatever is buffered already included, and answers it.
    listenerOf(request)->release(socket);
    // From here the socket belongs to the WebSocket server, so nothing may write an HTTP answer to
    // it or report it to the listener any more.
    socket->setParent(&m_webSockets);
    m_webSockets.handleConnection(socket);
}

void Server::refuse(QTcpSocket *socket, const Request &request, const Response &response)
{
    // The refused upgrade's bytes stay unread: the connection ends here.
    Request closing = request;
    // An upgrade request carries its own Connection header, which would make writeResponse()
    // answer keep-alive. All of them are removed from the copy, so that the added "close" is the
    // one found.
    closing.headers.removeIf(
        [](const auto &header) { return header.first.compare("connection", Qt::CaseInsensitive) == 0; });
    closing.headers.emplaceBack("Connection", "close");
    writeResponse(socket, closing, response, nullptr);
}

} // namespace standin
