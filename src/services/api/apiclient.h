#pragma once

#include "services/api/cookiestore.h"

#include <QCoro/QCoroTask>
#include <QHttpMultiPart>
#include <QJsonValue>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPair>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <variant>

namespace vokarin {

/// What a request to the service gave: on success the body (parsed JSON, or
/// the text when it is not JSON); on failure the error and, when a response
/// arrived, its status and body.
struct ApiResponse {
    int status = 0; ///< 0 when no response arrived
    QJsonValue data;
    QString error; ///< empty on success

    [[nodiscard]] bool ok() const { return error.isEmpty(); }
};

/// The session's lifetimes, in seconds.
struct SessionCookies {
    static inline const QString access = QStringLiteral("access");
    static inline const QString refresh = QStringLiteral("refresh");
    static inline const QString refreshTime = QStringLiteral("refreshTime");
    static constexpr qint64 accessMaxAge = 43200;
    static constexpr qint64 refreshMaxAge = 604800;
    static constexpr qint64 refreshTimeMaxAge = 518400;

    /// Writes a new token pair, as a login does: "access", "refresh",
    /// "refreshTime", in that order.
    static void writePair(CookieStore &cookies, const QString &accessToken, const QString &refreshToken);
    /// Ends the session: all three removed.
    static void clear(CookieStore &cookies);
};

/// Every request to the service goes through here. Relative paths are taken
/// under the API base URL; full URLs (the site base URL) take the same road.
/// Before each request the session step attaches the bearer token and renews
/// old tokens first; requests that start while a renewal is running wait for
/// it and use its result instead of making their own token calls.
class ApiClient : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the application")
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    /// Builds the multipart body of an upload; called once per request.
    using MultipartBuilder = std::function<QHttpMultiPart *()>;
    /// JSON already written, sent as it stands: its fields keep their order.
    struct JsonText {
        QByteArray bytes;
    };
    using Body = std::variant<std::monostate, QJsonValue, JsonText, MultipartBuilder>;

    /// A request that receives nothing for this long fails: a stalled
    /// server must not hold what waits for it for ever. Only silence counts,
    /// so a large upload or answer that keeps moving takes as long as it needs.
    static constexpr int defaultTimeLimitMs = 15000;

    ApiClient(QNetworkAccessManager &network, CookieStore &cookies, QUrl apiBase, QObject *parent = nullptr);

    void setTimeLimit(int ms) { m_timeLimitMs = ms; }

    [[nodiscard]] QCoro::Task<ApiResponse> request(QByteArray method, QString pathOrUrl, Body body = {},
                                                   Headers headers = {});
    [[nodiscard]] QCoro::Task<ApiResponse> get(QString pathOrUrl)
    {
        return request("GET", std::move(pathOrUrl));
    }
    [[nodiscard]] QCoro::Task<ApiResponse> post(QString pathOrUrl, QJsonValue body)
    {
        return request("POST", std::move(pathOrUrl), Body(std::move(body)));
    }

    /// Reports a failure to the service; the caller does not wait.
    void reportError(const QString &classification, const QStringList &error);

    /// A plain request without the session step: no Authorization header.
    [[nodiscard]] QCoro::Task<ApiResponse> plainGet(QString pathOrUrl);

    [[nodiscard]] QUrl resolve(const QString &pathOrUrl) const;

    /// The site base URL that error reports go to.
    void setSiteBase(QUrl siteBase) { m_siteBase = std::move(siteBase); }

Q_SIGNALS:
    void renewalFinished();

private:
    [[nodiscard]] QCoro::Task<QByteArray> sessionStep();
    [[nodiscard]] QCoro::Task<ApiResponse> send(QByteArray method, QUrl url, Body body, Headers headers,
                                                QByteArray authorization);
    [[nodiscard]] QCoro::Task<ApiResponse> tokenCall(const QString &path, const QString &refreshToken);

    QNetworkAccessManager &m_network;
    CookieStore &m_cookies;
    QUrl m_apiBase;
    QUrl m_siteBase;
    bool m_renewing = false;
    int m_timeLimitMs = defaultTimeLimitMs;
};

} // namespace vokarin
