#pragma once

#include "faults.h"
#include "message.h"
#include "router.h"

#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QWebSocketServer>

#include <functional>
#include <optional>

class QTcpSocket;

namespace standin {

class HttpListener;

// The HTTP side of the stand-in: each request its two ports read goes through
// the control API or the faults, the log and the router, and its answer is
// written here, so that it can come late, come malformed or be replaced by a
// dropped connection.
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
    // Where accepted upgrades become WebSockets (newConnection, nextPendingConnection).
    QWebSocketServer &webSockets() { return m_webSockets; }

    bool listen(quint16 port, QString *error);
    bool listenTls(quint16 port, const QSslConfiguration &tls, QString *error);
    [[nodiscard]] quint16 port() const;
    [[nodiscard]] quint16 tlsPort() const;

    // Closes every HTTP connection (not the WebSockets).
    void dropConnections();
    // Prints one line per request answered.
    void setVerbose(bool verbose) { m_verbose = verbose; }

private:
    void handle(Request request, QTcpSocket *socket);
    void proceed(const Request &request, QPointer<QTcpSocket> socket, qint64 seq,
                 const std::optional<Fault> &fault);
    void upgrade(const Request &request, QTcpSocket *socket, qint64 seq, const std::optional<Fault> &fault);
    void refuse(QTcpSocket *socket, const Request &request, const Response &response);
    void respond(QPointer<QTcpSocket> socket, const Request &request, Response response, qint64 seq,
                 int faultId);
    [[nodiscard]] HttpListener *listenerOf(const Request &request) const;

    Router m_routes;
    Router m_tlsRoutes;
    Router m_control;
    Faults m_faults;
    RequestLog m_log;
    QWebSocketServer m_webSockets;
    HttpListener *m_plain = nullptr;
    HttpListener *m_tls = nullptr;
    bool m_verbose = false;
};

// Writes a complete HTTP/1.1 answer to the socket (a file answer honours Range).
void writeResponse(QTcpSocket *socket, const Request &request, const Response &response, int *statusWritten);

} // namespace standin
