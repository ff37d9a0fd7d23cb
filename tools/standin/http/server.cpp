#include "server.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace standin {

Q_LOGGING_CATEGORY(lcServer, "vokarin.standin.http")

namespace {

const QString controlPrefix = QStringLiteral("/__control");

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    case QHttpServerRequest::Method::Connect:
        return "CONNECT";
    case QHttpServerRequest::Method::Trace:
        return "TRACE";
    default:
        return "UNKNOWN";
    }
}

bool isControl(const Request &request)
{
    return request.path == controlPrefix || request.path.startsWith(controlPrefix + QLatin1Char('/'));
}

// A body that starts like the service's JSON and breaks off.
const QByteArray malformedBody = R"({"statusCode":200,"content":[{"id":1,"titles":{"russian":"Оборван)";

} // namespace

Request makeRequest(const QHttpServerRequest &request, QTcpSocket *socket, const QByteArray &scheme)
{
    Request r;
    r.method = methodName(request.method());
    const QUrl url = request.url();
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
    r.headers = request.headers();
    r.body = request.body();
    r.scheme = scheme;
    r.peer = socket->peerAddress();
    r.peerPort = socket->peerPort();
    return r;
}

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
        if (!range.isEmpty() && m.hasMatch() && !(m.captured(1).isEmpty() && m.captured(2).isEmpty())) {
            if (m.captured(1).isEmpty()) { // suffix: the last N bytes
                from = qMax<qint64>(0, size - m.captured(2).toLongLong());
            } else {
                from = m.captured(1).toLongLong();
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
        fullLength = to - from + 1;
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
    if (close)
        socket->disconnectFromHost();
    if (statusWritten)
        *statusWritten = status;
}

Endpoint::Endpoint(QByteArray scheme, Server *server)
    : QAbstractHttpServer(server)
    , m_server(server)
    , m_scheme(std::move(scheme))
{
}

bool Endpoint::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    Request r = makeRequest(request, socket, m_scheme);
    if (r.isWebSocketUpgrade()) {
        // Qt asks us synchronously and writes the handshake itself when we
        // return true; a refusal is written by missingHandler.
        m_rejection.reset();
        m_rejectByDropping = false;
        if (m_scheme != "http") {
            m_rejection = Response::error(404);
            return false;
        }
        m_rejection = m_server->gateUpgrade(r, &m_rejectByDropping);
        return !m_rejection && !m_rejectByDropping;
    }
    m_server->handle(m_scheme, std::move(r), socket);
    return true;
}

void Endpoint::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    if (m_rejectByDropping) {
        socket->abort();
        return;
    }
    const Request r = makeRequest(request, socket, m_scheme);
    writeResponse(socket, r, m_rejection.value_or(Response::error(404)), nullptr);
}

Server::Server(QObject *parent)
    : QObject(parent)
{
}

bool Server::listen(quint16 port, QString *error)
{
    m_plain = new Endpoint("http", this);
    m_port = m_plain->listen(QHostAddress::LocalHost, port);
    if (m_port == 0) {
        *error = QStringLiteral("cannot listen on 127.0.0.1:%1 (in use by another stand-in?)").arg(port);
        return false;
    }
    return true;
}

bool Server::listenTls(quint16 port, const QSslConfiguration &tls, QString *error)
{
    m_tls = new Endpoint("https", this);
    m_tls->sslSetup(tls);
    m_tlsPort = m_tls->listen(QHostAddress::LocalHost, port);
    if (m_tlsPort == 0) {
        *error = QStringLiteral("cannot listen on 127.0.0.1:%1 (TLS)").arg(port);
        return false;
    }
    return true;
}

void Server::dropConnections()
{
    for (const auto &socket : std::as_const(m_sockets)) {
        if (socket)
            socket->abort();
    }
    m_sockets.clear();
}

std::optional<Response> Server::gateUpgrade(const Request &request, bool *drop)
{
    if (isControl(request))
        return Response::error(404);
    const qint64 seq = m_log.append(request);
    if (auto fault = m_faults.take(request)) {
        if (fault->drop) {
            *drop = true;
            m_log.setOutcome(seq, 0, fault->id, QStringLiteral("dropped"));
            return std::nullopt;
        }
        if (fault->status) {
            m_log.setOutcome(seq, fault->status, fault->id);
            return Response::error(fault->status, QStringLiteral("injected"));
        }
        // A delay cannot apply: Qt 6.4 decides the upgrade synchronously.
    }
    if (!m_routes.knows(request) || !webSocketGate) {
        m_log.setOutcome(seq, 404, 0);
        return Response::error(404);
    }
    auto refusal = webSocketGate(request);
    m_log.setOutcome(seq, refusal ? refusal->status : 101, 0);
    return refusal;
}

void Server::handle(const QByteArray &scheme, Request request, QTcpSocket *socket)
{
    QPointer<QTcpSocket> guarded(socket);
    if (!m_sockets.contains(guarded)) {
        m_sockets.removeAll(QPointer<QTcpSocket>());
        m_sockets.append(guarded);
    }

    if (scheme == "http" && isControl(request)) {
        bool deferred = false;
        auto sink = [this, guarded, request](Response response) {
            respond(guarded, request, std::move(response), 0, 0);
        };
        Response response = m_control.dispatch(request, sink, &deferred);
        if (!deferred)
            respond(guarded, request, std::move(response), 0, 0);
        return;
    }

    const qint64 seq = m_log.append(request);
    std::optional<Fault> fault = m_faults.take(request);
    if (fault && fault->delayMs > 0) {
        QTimer::singleShot(fault->delayMs, this, [this, scheme, request, guarded, seq, fault] {
            proceed(scheme, request, guarded, seq, fault);
        });
        return;
    }
    proceed(scheme, request, guarded, seq, fault);
}

void Server::proceed(const QByteArray &scheme, const Request &request, QPointer<QTcpSocket> socket,
                     qint64 seq, const std::optional<Fault> &fault)
{
    const int faultId = fault ? fault->id : 0;
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
        m_log.setOutcome(seq, 0, faultId, QStringLiteral("client gone"));
        return;
    }
    if (fault && fault->drop) {
        m_log.setOutcome(seq, 0, faultId, QStringLiteral("dropped"));
        socket->abort();
        return;
    }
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

    const Router &router = scheme == "https" ? m_tlsRoutes : m_routes;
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
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
        if (seq)
            m_log.setOutcome(seq, 0, faultId, QStringLiteral("client gone"));
        return;
    }
    int status = 0;
    writeResponse(socket, request, response, &status);
    if (seq)
        m_log.setOutcome(seq, status, faultId);
    if (m_verbose)
        std::fprintf(stderr, "%s %s%s%s -> %d\n", request.method.constData(), qPrintable(request.path),
                     request.rawQuery.isEmpty() ? "" : "?", qPrintable(request.rawQuery), status);
}

} // namespace standin
