#pragma once

// Starts the real vokarin-standin on free ports with its own temporary data
// folder and speaks HTTP to it. Shared by the stand-in's contract tests; other
// end-to-end tests may use it too.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace standintest {

struct Reply {
    int status = 0; // 0: no HTTP answer (connection dropped, refused)
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    qint64 elapsedMs = 0;

    [[nodiscard]] QJsonDocument json() const { return QJsonDocument::fromJson(body); }
    [[nodiscard]] QJsonObject object() const { return json().object(); }
    [[nodiscard]] QJsonArray array() const { return json().array(); }
    [[nodiscard]] QByteArray header(const QByteArray &name) const;
    [[nodiscard]] bool isJson() const;
};

using Headers = QList<QPair<QByteArray, QByteArray>>;

class Standin {
public:
    Standin() = default;
    ~Standin();

    // extra: further command-line options. Without "--media" the stand-in gets
    // "--no-media" and a media folder inside its temporary folder.
    bool start(const QStringList &extra = {});
    void stop();

    [[nodiscard]] int port() const { return m_port; }
    [[nodiscard]] int tlsPort() const { return m_tlsPort; }
    [[nodiscard]] QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    [[nodiscard]] QString tlsBase() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_tlsPort); }
    [[nodiscard]] QString dataDir() const { return m_data ? m_data->path() : QString(); }
    [[nodiscard]] QString output() const { return QString::fromUtf8(m_output); }

    // A request to the stand-in: path is absolute ("/api/users/me") or a full URL.
    Reply request(const QByteArray &method, const QString &path, const QByteArray &body = {},
                  const Headers &headers = {}, int timeoutMs = 15000);
    Reply get(const QString &path, const QByteArray &bearer = {});
    Reply postJson(const QString &path, const QJsonObject &body, const QByteArray &bearer = {});
    Reply put(const QString &path, const QByteArray &bearer = {});
    Reply del(const QString &path, const QByteArray &bearer = {});

    // Control API.
    QJsonDocument control(const QByteArray &method, const QString &path, const QJsonObject &body = {});
    void reset();
    // Logs in with the demo account: {accessToken, refreshToken}.
    QPair<QByteArray, QByteArray> loginDemo();
    // Log entries whose path contains the filter.
    QJsonArray log(const QString &pathFilter = {});

    QNetworkAccessManager &network() { return m_nam; }
    // TLS settings that trust the stand-in's test authority only.
    [[nodiscard]] QSslConfiguration tlsTrust() const;

private:
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_output;
    int m_port = 0;
    int m_tlsPort = 0;
    QNetworkAccessManager m_nam;
};

// The executable: $VOKARIN_BIN_DIR/vokarin-standin, else beside the test.
QString standinExecutable();

} // namespace standintest
