#pragma once

#include "faults.h"
#include "message.h"
#include "router.h"

#include <QAbstractHttpServer>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>

#include <functional>
#include <optional>

class QTcpSocket;
class QWebSocket;

namespace standin {

class Server;

// One listening port (plain or TLS). Qt HttpServer 6.4 parses the request;
// everything after that (routing, faults, log, writing the answer) is ours, so
// that an answer can be delayed, malformed or replaced by a dropped connection.
class Endpoint : public QAbstractHttpServer {
    Q_OBJECT
public:
    Endpoint(QByteArray scheme, Server *server);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    Server *m_server;
    QByteArray m_scheme;
    // Set by handleRequest for a refused WebSocket upgrade, written by missingHandler.
    std::optional<Response> m_rejection;
    bool m_rejectByDropping = false;
};

class Server : public QObject {
    Q_OBJECT
public:
    explicit Server(QObject *parent = nullptr);

    // Routes of the plain port, of the TLS port, and the control API (plain
    // port only, under /__control/, never logged and never faulted).
    Router &routes() { return m_routes; }
    Router &tlsRoutes() { return m_tlsRoutes; }
    Router &control() { return m_control; }
    Faults &faults() { return m_faults; }
    RequestLog &log() { return m_log; }

    // Decides a WebSocket upgrade on the plain port: nullopt accepts it.
    std::function<std::optional<Response>(const Request &)> webSocketGate;

    bool listen(quint16 port, QString *error);
    bool listenTls(quint16 port, const QSslConfiguration &tls, QString *error);
    [[nodiscard]] quint16 port() const { return m_port; }
    [[nodiscard]] quint16 tlsPort() const { return m_tlsPort; }
    [[nodiscard]] Endpoint *plainEndpoint() const { return m_plain; }

    // Closes every HTTP connection (not the WebSockets).
    void dropConnections();
    // Prints one line per request answered.
    void setVerbose(bool verbose) { m_verbose = verbose; }

private:
    friend class Endpoint;
    void handle(const QByteArray &scheme, Request request, QTcpSocket *socket);
    std::optional<Response> gateUpgrade(const Request &request, bool *drop);
    void proceed(const QByteArray &scheme, const Request &request, QPointer<QTcpSocket> socket, qint64 seq,
                 const std::optional<Fault> &fault);
    void respond(QPointer<QTcpSocket> socket, const Request &request, Response response, qint64 seq,
                 int faultId);

    Router m_routes;
    Router m_tlsRoutes;
    Router m_control;
    Faults m_faults;
    RequestLog m_log;
    Endpoint *m_plain = nullptr;
    Endpoint *m_tls = nullptr;
    quint16 m_port = 0;
    quint16 m_tlsPort = 0;
    QList<QPointer<QTcpSocket>> m_sockets;
    bool m_verbose = false;
};

// Copies what Qt parsed into our own request.
Request makeRequest(const QHttpServerRequest &request, QTcpSocket *socket, const QByteArray &scheme);
// Writes a complete HTTP/1.1 answer to the socket (a file answer honours Range).
void writeResponse(QTcpSocket *socket, const Request &request, const Response &response, int *statusWritten);

} // namespace standin
