#pragma once

// A loopback HTTPS server for tests, with a certificate authority of its own
// made by the openssl command line in a temporary folder. Header-only.

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

namespace vokarin::test {

/// A CA and a server certificate for 127.0.0.1 signed by it.
class TestCertificates {
public:
    /// Empty on success, otherwise what failed.
    [[nodiscard]] QString create()
    {
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        const QString ext = m_dir.filePath(QStringLiteral("server.ext"));
        QFile extFile(ext);
        if (!extFile.open(QIODevice::WriteOnly))
            return extFile.errorString();
        extFile.write(
            "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
        extFile.close();
        const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                             QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
        const QList<QStringList> steps{
            QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                QStringList{QStringLiteral("-keyout"), caKeyPath(), QStringLiteral("-out"), caPath(),
                            QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                            QStringLiteral("/CN=vokarin test CA"), QStringLiteral("-addext"),
                            QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                            QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
            QStringList{QStringLiteral("req")} + ec +
                QStringList{QStringLiteral("-keyout"), keyPath(), QStringLiteral("-out"),
                            m_dir.filePath(QStringLiteral("server.csr")), QStringLiteral("-subj"),
                            QStringLiteral("/CN=127.0.0.1")},
            QStringList{QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                        m_dir.filePath(QStringLiteral("server.csr")), QStringLiteral("-CA"), caPath(),
                        QStringLiteral("-CAkey"), caKeyPath(), QStringLiteral("-CAcreateserial"),
                        QStringLiteral("-out"), certPath(), QStringLiteral("-days"), QStringLiteral("2"),
                        QStringLiteral("-extfile"), ext},
        };
        for (const QStringList &args : steps) {
            QProcess p;
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(QStringLiteral("openssl"), args);
            if (!p.waitForFinished(30'000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
                return QStringLiteral("openssl %1 failed: %2")
                    .arg(args.join(QLatin1Char(' ')), QString::fromLocal8Bit(p.readAll()));
        }
        return {};
    }

    [[nodiscard]] QString caPath() const { return m_dir.filePath(QStringLiteral("ca.pem")); }
    [[nodiscard]] QString certPath() const { return m_dir.filePath(QStringLiteral("server.pem")); }
    [[nodiscard]] QString keyPath() const { return m_dir.filePath(QStringLiteral("server.key")); }

private:
    [[nodiscard]] QString caKeyPath() const { return m_dir.filePath(QStringLiteral("ca.key")); }

    QTemporaryDir m_dir;
};

/// What the server answers on one path.
struct HttpsResponse {
    int status = 200;
    QByteArray body;
    /// Without it the end of the body is the end of the connection.
    bool sendContentLength = true;
    /// Close the connection after this many body bytes (the header still
    /// announces the whole body): a download cut in the middle.
    qsizetype cutAfter = -1;
    /// When above 0, the body goes out in pieces of this size, one per
    /// event-loop turn, so that the client receives many chunks.
    qsizetype chunkSize = 0;
    /// With chunkSize: stop sending once this many body bytes are out, until
    /// HttpsServer::releaseHeld(), so a test can look at a transfer midway.
    qsizetype holdAfter = -1;
};

/// Serves fixed responses over HTTPS on 127.0.0.1; one request per connection.
class HttpsServer : public QObject {
public:
    explicit HttpsServer(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

    /// Empty on success, otherwise what failed.
    [[nodiscard]] QString listen(const TestCertificates &certificates)
    {
        QFile certFile(certificates.certPath());
        QFile keyFile(certificates.keyPath());
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
            return QStringLiteral("cannot read the server certificate or key");
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(QSslCertificate(&certFile, QSsl::Pem));
        config.setPrivateKey(QSslKey(&keyFile, QSsl::Ec, QSsl::Pem));
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(config);
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            return m_server.errorString();
        return {};
    }

    [[nodiscard]] QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }

    void setResponse(const QString &path, HttpsResponse response)
    {
        m_holding = true;
        m_responses.insert(path, std::move(response));
    }

    /// Lets held transfers go on to their end.
    void releaseHeld() { m_holding = false; }

    /// The paths requested so far, in order.
    [[nodiscard]] QStringList requests() const { return m_requests; }

private:
    void serve(QTcpSocket *socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            if (!buffer->contains("\r\n\r\n"))
                return;
            QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
            const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
            const QString path = requestLine.size() > 1 ? QString::fromLatin1(requestLine.at(1)) : QString();
            m_requests.append(path);
            respond(socket, m_responses.value(path, HttpsResponse{404, QByteArrayLiteral("not found")}));
        });
    }

    void respond(QTcpSocket *socket, const HttpsResponse &r)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\nConnection: close\r\n" +
                          "Content-Type: application/octet-stream\r\n";
        if (r.sendContentLength)
            head += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
        head += "\r\n";
        socket->write(head);
        const QByteArray body = r.cutAfter >= 0 ? r.body.left(r.cutAfter) : r.body;
        if (r.chunkSize <= 0) {
            socket->write(body);
            socket->disconnectFromHost();
            return;
        }
        auto *timer = new QTimer(socket);
        auto offset = std::make_shared<qsizetype>(0);
        QObject::connect(timer, &QTimer::timeout, socket,
                         [this, socket, timer, body, offset, size = r.chunkSize, hold = r.holdAfter] {
                             if (hold >= 0 && *offset >= hold && m_holding)
                                 return;
                             if (*offset >= body.size()) {
                                 timer->stop();
                                 socket->disconnectFromHost();
                                 return;
                             }
                             socket->write(body.mid(*offset, size));
                             socket->flush();
                             *offset += size;
                         });
        timer->start(1);
    }

    QSslServer m_server;
    QHash<QString, HttpsResponse> m_responses;
    QStringList m_requests;
    bool m_holding = true;
};

} // namespace vokarin::test
