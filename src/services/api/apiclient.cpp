/*
 * Sends HTTP requests for the service and returns the outcome as data, so a caller sees a failure
 * in ApiResponse::error. An ordinary request first passes the session step, which waits for the
 * cookies, renews ageing tokens and yields the Authorization header, and then goes to the common
 * send routine. Token calls and plain requests go straight to that routine; if token calls took
 * the session step they would wait for the renewal they belong to. The session state shared
 * between requests is the cookie store plus one flag and one signal, which make overlapping
 * requests wait for a running renewal.
 */
#include "services/api/apiclient.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>

Q_LOGGING_CATEGORY(lcApi, "vokarin.core.api")

namespace vokarin {

namespace {
constexpr char kAccept[] = "application/json, text/plain, */*";

// Turns a body into the closest JSON value: "{...}" and "[...]" become an object or array, "5"
// becomes a number, and "1,2" stays text because wrapping it in brackets gives two elements.
QJsonValue parseBody(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error == QJsonParseError::NoError) {
        if (doc.isObject())
            return doc.object();
        if (doc.isArray())
            return doc.array();
    }
    // Scalars and anything that is not JSON arrive as text.
    const QByteArray trimmed = body.trimmed();
    if (trimmed == "null")
        return QJsonValue(QJsonValue::Null);
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + trimmed + "]");
    // An empty body wraps to "[]", which has no first element, so it falls through and comes back
    // as an empty string.
    if (!trimmed.isEmpty() && wrapped.isArray() && wrapped.array().size() == 1)
        return wrapped.array().first();
    return QString::fromUtf8(body);
}
// False, after logging why, when a token call failed outright: no answer, or
// an answer that is not JSON. Such a failure ends the session step.
bool usableTokenAnswer(const ApiResponse &r, const char *what)
{
    // An error status passes even when its body is text, because the server did answer; a 2xx
    // answer passes only with an object or array. So 401 with plain text is usable here, while 200
    // with plain text is not.
    if (r.status != 0 && (!r.ok() || r.data.isObject() || r.data.isArray()))
        return true;
    qCWarning(lcApi).noquote() << what << "failed:"
                               << (r.status == 0 ? r.error : QStringLiteral("response is not JSON"));
    return false;
}

// A token from an answer of 200 or 201; empty otherwise.
QString tokenIn(const ApiResponse &r, const char *field)
{
    if (r.status != 200 && r.status != 201)
        return {};
    // A missing field, or one that is not a string, also gives an empty string, so callers need a
    // single emptiness test.
    return r.data[QLatin1String(field)].toString();
}
} // namespace

// The marker lives 518400 s (6 days) and the refresh token 604800 s (7 days). Once the marker has
// lapsed, a day remains in which a request can still trade the refresh token for a new pair.
void SessionCookies::writePair(CookieStore &cookies, const QString &accessToken, const QString &refreshToken)
{
    cookies.set(access, accessToken, accessMaxAge);
    cookies.set(refresh, refreshToken, refreshMaxAge);
    cookies.set(refreshTime, QString::number(QDateTime::currentMSecsSinceEpoch()), refreshTimeMaxAge);
}

void SessionCookies::clear(CookieStore &cookies)
{
    cookies.set(access, QString(), -1);
    cookies.set(refresh, QString(), -1);
    cookies.set(refreshTime, QString(), -1);
}

ApiClient::ApiClient(QNetworkAccessManager &network, CookieStore &cookies, QUrl apiBase, QObject *parent)
    : QObject(parent)
    , m_network(network)
    , m_cookies(cookies)
    , m_apiBase(std::move(apiBase))
{
}

// The join is plain text, so the base needs its trailing slash for paths such as
// "users/auth/refresh". URL resolution would instead let a path with a leading slash replace the
// base's own path.
QUrl ApiClient::resolve(const QString &pathOrUrl) const
{
    const QUrl url(pathOrUrl);
    if (!url.isRelative())
        return url;
    // Paths are appended to the base as written, never resolved against it.
    return QUrl(m_apiBase.toString() + pathOrUrl);
}

// The parameters are taken by value because the coroutine can suspend in the session step before
// it uses them; references to a caller's temporaries could be gone by then.
QCoro::Task<ApiResponse> ApiClient::request(QByteArray method, QString pathOrUrl, Body body, Headers headers)
{
    const QByteArray authorization = co_await sessionStep();
    co_return co_await send(std::move(method), resolve(pathOrUrl), std::move(body), std::move(headers),
                            authorization);
}

QCoro::Task<ApiResponse> ApiClient::plainGet(QString pathOrUrl)
{
    co_return co_await send("GET", resolve(pathOrUrl), {}, {}, {});
}

// Returns the complete header value, or an empty array when there is no access token, in which
// case the request goes out unauthenticated. A failed renewal does not stop the request: it keeps
// whatever authorization was known before.
QCoro::Task<QByteArray> ApiClient::sessionStep()
{
    co_await m_cookies.ready();
    // One renewal at a time: a request that starts meanwhile waits and then
    // reads the cookies it left (refresh tokens rotate, so two parallel
    // refresh calls would end the session).
    while (m_renewing)
        co_await qCoro(this, &ApiClient::renewalFinished);

    const QString access = m_cookies.value(SessionCookies::access);
    const QString refresh = m_cookies.value(SessionCookies::refresh);
    const QString marker = m_cookies.value(SessionCookies::refreshTime);
    QByteArray authorization = access.isEmpty() ? QByteArray() : "Bearer " + access.toUtf8();
    // Nothing to do without a refresh token, or while both marker and access token are alive.
    // After 12 hours the access token is gone but the marker remains, so just the access call
    // runs; after 6 days the missing marker triggers the refresh call.
    if (refresh.isEmpty() || (!marker.isEmpty() && !access.isEmpty()))
        co_return authorization;

    // No suspension lies between the loop's test of this flag and this line, so two requests on
    // the same thread cannot both begin a renewal.
    m_renewing = true;
    bool failed = false;
    if (marker.isEmpty()) {
        const ApiResponse r = co_await tokenCall(QStringLiteral("users/auth/refresh"), refresh);
        failed = !usableTokenAnswer(r, "token refresh");
        const QString newAccess = tokenIn(r, "accessToken");
        const QString newRefresh = tokenIn(r, "refreshToken");
        // A pair is stored only when complete; with one half missing, the cookies and the
        // authorization stay as they were.
        if (!newAccess.isEmpty() && !newRefresh.isEmpty()) {
            SessionCookies::writePair(m_cookies, newAccess, newRefresh);
            authorization = "Bearer " + newAccess.toUtf8();
        }
    }
    // This tests the access token read at the start, so when marker and access were both missing
    // this call follows even a successful refresh. A refresh answered with 401 also leads here,
    // whereas no answer at all ends the step.
    if (!failed && access.isEmpty()) {
        // Deliberately with the refresh token read above.
        const ApiResponse r = co_await tokenCall(QStringLiteral("users/auth/access"), refresh);
        usableTokenAnswer(r, "access renewal");
        const QString newAccess = tokenIn(r, "accessToken");
        if (!newAccess.isEmpty()) {
            m_cookies.set(SessionCookies::access, newAccess, SessionCookies::accessMaxAge);
            authorization = "Bearer " + newAccess.toUtf8();
        }
    }
    // The flag must drop before the signal: a waiter that wakes tests it again and would otherwise
    // go back to waiting.
    m_renewing = false;
    Q_EMIT renewalFinished();
    co_return authorization;
}

// Both references are read before the first suspension, and the callers await the call within the
// same expression, so their temporaries live long enough.
QCoro::Task<ApiResponse> ApiClient::tokenCall(const QString &path, const QString &refreshToken)
{
    const QJsonObject body{{QStringLiteral("refreshToken"), refreshToken}};
    co_return co_await send("POST", QUrl(m_apiBase.toString() + path), Body(QJsonValue(body)), {}, {});
}

QCoro::Task<ApiResponse> ApiClient::send(QByteArray method, QUrl url, Body body, Headers headers,
                                         QByteArray authorization)
{
    QNetworkRequest request(url);
    request.setRawHeader("Accept", kAccept);
    request.setTransferTimeout(m_timeLimitMs);
    if (!authorization.isEmpty())
        request.setRawHeader("Authorization", authorization);
    // Setting a raw header replaces an earlier one of that name, so a caller can override Accept
    // or Authorization. For JSON bodies the content type is set afterwards and wins over the
    // caller's.
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);

    QNetworkReply *reply = nullptr;
    // Anything but an array is written through toObject(), so a bare string or number would go out
    // as "{}".
    if (const auto *json = std::get_if<QJsonValue>(&body)) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        const QByteArray bytes = json->isArray()
                                     ? QJsonDocument(json->toArray()).toJson(QJsonDocument::Compact)
                                     : QJsonDocument(json->toObject()).toJson(QJsonDocument::Compact);
        reply = m_network.sendCustomRequest(request, method, bytes);
    } else if (const auto *text = std::get_if<JsonText>(&body)) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        reply = m_network.sendCustomRequest(request, method, text->bytes);
    } else if (const auto *build = std::get_if<MultipartBuilder>(&body)) {
        QHttpMultiPart *parts = (*build)();
        reply = m_network.sendCustomRequest(request, method, parts);
        // The network manager reads the parts while sending and does not take ownership, so they
        // are tied to the reply and deleted with it.
        parts->setParent(reply);
    } else {
        reply = m_network.sendCustomRequest(request, method);
    }

    co_await qCoro(reply).waitForFinished();
    // Deletion waits for the event loop, and nothing below suspends, so the reply stays valid for
    // the reads that follow.
    reply->deleteLater();

    ApiResponse response;
    // Without a response the attribute is unset and converts to 0, the value that marks "no
    // response" in ApiResponse.
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray bytes = reply->readAll();
    if (response.status != 0)
        response.data = parseBody(bytes);
    // The parsed body stays in data alongside the error, so a caller can still read the details of
    // a 4xx or 5xx answer.
    if (response.status < 200 || response.status > 299) {
        // Qt ends a request that timed out as if it had been cancelled.
        const bool timedOut =
            response.status == 0 && (reply->error() == QNetworkReply::OperationCanceledError ||
                                     reply->error() == QNetworkReply::TimeoutError);
        response.error = response.status != 0
                             ? QStringLiteral("Request failed with status code %1").arg(response.status)
                         : timedOut ? QStringLiteral("timeout of %1ms exceeded").arg(m_timeLimitMs)
                                    : reply->errorString();
        // ok() judges by an empty error text, so a failure must not leave here without one.
        if (response.error.isEmpty())
            response.error = QStringLiteral("Network Error");
    }
    co_return response;
}

// The lambda captures nothing and takes its values as parameters, which are copied into the
// coroutine frame; captures would die with the temporary lambda at the first suspension. The
// report passes through request(), so it carries the session's authorization too.
void ApiClient::reportError(const QString &classification, const QStringList &error)
{
    const QJsonObject body{{QStringLiteral("classification"), classification},
                           {QStringLiteral("error"), error.join(QStringLiteral("; "))}};
    // Fire and forget: the report's own failure is never reported.
    [](ApiClient *self, QUrl url, QJsonObject body) -> QCoro::Task<void> {
        (void)co_await self->request("POST", url.toString(), Body(QJsonValue(body)));
    }(this, QUrl(m_siteBase.toString() + QStringLiteral("reports/catch/")), body);
}

} // namespace vokarin
