#pragma once

#include "message.h"

#include <QHash>
#include <QObject>
#include <QSslConfiguration>

#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace standin {

// One listening port on 127.0.0.1 (plain or TLS) and its connections, read
// by hand so that the stand-in owns the wire on every Qt version: request
// line, headers and a Content-Length body become a Request; what it cannot
// frame (a chunked body, an oversized header) is answered with a clear error
// and the connection closed.
//
// A connection reads its next request only once the current one is answered
// (answered()), so that answers leave in the order of the requests however
// late one of them is. A WebSocket upgrade is handed on with its bytes still
// unread in the socket: the WebSocket server that takes it over reads the
// handshake itself.
class HttpListener : public QObject {
    Q_OBJECT
public:
    // Gets each request whole; the socket stays the listener's.
    using Handler = std::function<void(Request request, QTcpSocket *socket)>;

    HttpListener(QByteArray scheme, Handler handler, QObject *parent = nullptr);

    // port 0 takes a free one; with tls every connection is TLS.
    bool listen(quint16 port, const std::optional<QSslConfiguration> &tls = std::nullopt);
    [[nodiscard]] quint16 port() const;
    [[nodiscard]] QString errorString() const;

    // The answer to the socket's request is written: its next request may be read.
    void answered(QTcpSocket *socket);
    // Lets go of the socket (an accepted upgrade): no more reading, no more closing.
    void release(QTcpSocket *socket);
    // Cuts every connection this port holds.
    void abortAll();

private:
    struct Connection {
        std::optional<Request> request; // its header read, its body still arriving
        qint64 bodyLength = 0;
        bool busy = false;     // a request is out and not answered yet
        bool draining = false; // refused: what still comes is read and thrown away
    };

    void accept();
    void read(QTcpSocket *socket);
    void refuse(QTcpSocket *socket, Connection &connection, int status, const QString &why);
    void forget(QTcpSocket *socket);

    QByteArray m_scheme;
    Handler m_handler;
    QTcpServer *m_server = nullptr;
    QHash<QTcpSocket *, Connection> m_connections;
};

} // namespace standin
