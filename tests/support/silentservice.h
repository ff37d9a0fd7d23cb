#pragma once

// A service that takes connections and never answers: the client waits on
// every request, as it does when the service hangs.

#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

namespace vokarin::test {

class SilentService : public QTcpServer {
public:
    /// Listens on loopback; false when no port could be had.
    [[nodiscard]] bool start()
    {
        if (!listen(QHostAddress::LocalHost))
            return false;
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        });
        return true;
    }

    /// "http://127.0.0.1:port", for `AppHarness`.
    [[nodiscard]] QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
};

} // namespace vokarin::test
