#include "standinprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QTimer>

namespace standintest {

// The first header of that name wins. A missing header and one with an empty value both give an
// empty array.
QByteArray Reply::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool Reply::isJson() const
{
    // json() turns a parse failure into a null document, so the parser's error is asked for here
    // instead.
    QJsonParseError error{};
    QJsonDocument::fromJson(body, &error);
    return error.error == QJsonParseError::NoError;
}

QString standinExecutable()
{
    QString dir = qEnvironmentVariable("VOKARIN_BIN_DIR");
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath();
    return dir + QStringLiteral("/vokarin-standin");
}

Standin::~Standin()
{
    stop();
}

bool Standin::start(const QStringList &extra)
{
    // The old child must be gone before its data folder is replaced below, which deletes that
    // folder.
    stop();
    // A restart must wait for its own "ready" line, not read the last one.
    m_output.clear();
    m_data = std::make_unique<QTemporaryDir>();
    if (!m_data->isValid())
        return false;
    QStringList args{QStringLiteral("--port"), QStringLiteral("0"),      QStringLiteral("--tls-port"),
                     QStringLiteral("0"),      QStringLiteral("--data"), m_data->path()};
    // Only a separate "--media" element counts; "--media=dir" would still get "--no-media" added.
    if (!extra.contains(QStringLiteral("--media")))
        args << QStringLiteral("--no-media");
    args << extra;
    m_process = std::make_unique<QProcess>();
    // Standard output must carry the "ready:" line unmixed. Standard error is read and discarded,
    // so it cannot fill up and block the child.
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    QObject::connect(m_process.get(), &QProcess::readyReadStandardError, m_process.get(),
                     [p = m_process.get()] { p->readAllStandardError(); });
    m_process->start(standinExecutable(), args);
    if (!m_process->waitForStarted(10000))
        return false;
    static const QRegularExpression ready(
        QStringLiteral(R"(ready: http://127\.0\.0\.1:(\d+) https://127\.0\.0\.1:(\d+))"));
    // The 20 seconds cover the whole wait, not each read. The lower bound of 1 ms keeps the wait
    // valid if the time runs out just after the loop's check.
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        if (!m_process->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        // The line may come in pieces, so the match runs over all output so far.
        m_output += m_process->readAllStandardOutput();
        const auto m = ready.match(QString::fromUtf8(m_output));
        if (m.hasMatch()) {
            m_port = m.captured(1).toInt();
            m_tlsPort = m.captured(2).toInt();
            // Keep reading so that the pipe never fills.
            QObject::connect(m_process.get(), &QProcess::readyReadStandardOutput, m_process.get(),
                             [this] { m_output += m_process->readAllStandardOutput(); });
            return true;
        }
    }
    // The child is not stopped here. What it printed stays in output() for the caller's failure
    // message, and the next start() or the destructor ends it.
    return false;
}

void Standin::stop()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(2000);
        }
    }
    // The data folder and the collected output are kept, so both can still be read after a stop.
    m_process.reset();
    m_port = m_tlsPort = 0;
}

Reply Standin::request(const QByteArray &method, const QString &path, const QByteArray &body,
                       const Headers &headers, int timeoutMs)
{
    const QUrl url = path.startsWith(QLatin1String("http")) ? QUrl(path, QUrl::StrictMode)
                                                            : QUrl(base() + path, QUrl::StrictMode);
    QNetworkRequest request(url);
    // Redirects come back as answers of their own, so a test sees the 3xx status.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (url.scheme() == QLatin1String("https"))
        request.setSslConfiguration(tlsTrust());
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    QElapsedTimer timer;
    timer.start();
    QNetworkReply *reply = m_nam.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop is the timer's context object, so a timer still pending when this method returns
    // cannot fire into a dead loop.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    Reply out;
    if (!reply->isFinished()) {
        reply->abort();
        // abort() alone would report a cancelled operation, so the timeout is named explicitly.
        out.error = QNetworkReply::TimeoutError;
    } else {
        out.error = reply->error();
    }
    out.elapsedMs = timer.elapsed();
    // Without an HTTP answer the attribute is unset and converts to 0.
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    out.headers = reply->rawHeaderPairs();
    reply->deleteLater();
    return out;
}

Reply Standin::get(const QString &path, const QByteArray &bearer)
{
    Headers headers{{"Accept", "application/json, text/plain, */*"}};
    // An empty token sends no Authorization header at all, which is how tests make anonymous
    // calls.
    if (!bearer.isEmpty())
        headers.append({"Authorization", "Bearer " + bearer});
    return request("GET", path, {}, headers);
}

Reply Standin::postJson(const QString &path, const QJsonObject &body, const QByteArray &bearer)
{
    Headers headers{{"Content-Type", "application/json"}};
    if (!bearer.isEmpty())
        headers.append({"Authorization", "Bearer " + bearer});
    return request("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact), headers);
}

Reply Standin::put(const QString &path, const QByteArray &bearer)
{
    Headers headers;
    if (!bearer.isEmpty())
        headers.append({"Authorization", "Bearer " + bearer});
    return request("PUT", path, {}, headers);
}

Reply Standin::del(const QString &path, const QByteArray &bearer)
{
    Headers headers;
    if (!bearer.isEmpty())
        headers.append({"Authorization", "Bearer " + bearer});
    return request("DELETE", path, {}, headers);
}

QJsonDocument Standin::control(const QByteArray &method, const QString &path, const QJsonObject &body)
{
    // An empty object sends no body, not "{}".
    const QByteArray data =
        body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
    return request(method, QStringLiteral("/__control/") + path, data, {{"Content-Type", "application/json"}})
        .json();
}

void Standin::reset()
{
    control("POST", QStringLiteral("reset"));
}

QPair<QByteArray, QByteArray> Standin::loginDemo()
{
    const Reply r = postJson(QStringLiteral("/api/app2/auth/login"),
                             QJsonObject{{"username", "demo"}, {"password", "vokarin-demo"}});
    // A failed login has no such fields and gives two empty arrays.
    return {r.object().value("accessToken").toString().toLatin1(),
            r.object().value("refreshToken").toString().toLatin1()};
}

QJsonArray Standin::log(const QString &pathFilter)
{
    QString path = QStringLiteral("log");
    // Slashes are encoded too: "/api/i" is sent as "%2Fapi%2Fi".
    if (!pathFilter.isEmpty())
        path += QStringLiteral("?path=") + QString::fromLatin1(QUrl::toPercentEncoding(pathFilter));
    return control("GET", path).object().value("entries").toArray();
}

QSslConfiguration Standin::tlsTrust() const
{
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    // Read anew on each call, because each start() makes a new data folder.
    conf.setCaCertificates(QSslCertificate::fromPath(dataDir() + QStringLiteral("/keys/ca.pem")));
    return conf;
}

} // namespace standintest
