/*
 * Brings the signed-in user into the store and keeps it in step with the service. start() waits
 * for the cookies and, if a refresh token is there, shows the cached user while the service is
 * asked for the current one. Deep links enter the same path by writing a new token pair first, or
 * simply switch the page. Other parts learn of the results through the store, whose user change
 * also starts the events socket.
 */
#include "approotcontroller.h"

#include "apiclient.h"
#include "cookiestore.h"
#include "deeplink.h"
#include "eventssocket.h"
#include "hostbridge.h"
#include "localcache.h"
#include "store.h"

#include <QLoggingCategory>
#include <QUrl>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(lcRoot, "vokarin.core.root")

namespace vokarin {

namespace {
const QString kUserInfoFile = QStringLiteral("userinfo.json");
}

AppRootController::AppRootController(Store &store, ApiClient &api, CookieStore &cookies, LocalCache &cache,
                                     HostBridge &bridge, EventsSocket &events, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_api(api)
    , m_cookies(cookies)
    , m_cache(cache)
    , m_bridge(bridge)
    , m_events(events)
{
    // The socket opens the first time a user is known, from the cache or the
    // service, and is never closed by a sign-out.
    connect(&m_store, &Store::userInfoChanged, this, [this] {
        // Signed out is stored as Null, which is not an object, so a sign-out does not start the
        // socket. The call is repeated for each later change to a user object.
        if (m_store.userInfo().isObject())
            m_events.start();
    });
}

QCoro::Task<void> AppRootController::start()
{
    // Connected before the first await, so a link that arrives while the cookies are loading is
    // still handled.
    connect(&m_bridge, &HostBridge::deepLink, this, [this](const QStringList &urls) {
        qCInfo(lcRoot).noquote() << "Deep link opened:" << redactSessionTokens(urls.value(0));
        handleDeepLink(urls);
    });
    co_await m_cookies.ready();
    // Without a refresh token there is no session to restore, and neither the cache nor the
    // service is asked.
    if (!m_cookies.value(SessionCookies::refresh).isEmpty())
        co_await getUserInfo();
}

QCoro::Task<void> AppRootController::getUserInfo()
{
    // The cache is read only while no user is set, so an older copy does not replace one already
    // shown. A missing file yields Null.
    if (!m_store.userInfo().isObject()) {
        const auto cached = co_await m_cache.readCacheFile(kUserInfoFile);
        m_store.setUserInfo(cached.value_or(QJsonValue(QJsonValue::Null)));
    }
    // Neither task is awaited: both requests run side by side, and getUserInfo() completes before
    // their answers arrive.
    fetchMe();
    loadInternetInfo();
}

QCoro::Task<void> AppRootController::fetchMe()
{
    const ApiResponse me = co_await m_api.get(QStringLiteral("users/me"));
    if (me.ok()) {
        m_store.setUserInfo(me.data);
        m_cache.writeCacheFile(kUserInfoFile, me.data);
    } else if (me.status == 403) {
        // Only a 403 ends the session. Any other failure, such as a 500, leaves the cookies and
        // the cached user in place.
        SessionCookies::clear(m_cookies);
        m_store.setUserInfo(QJsonValue(QJsonValue::Null));
    }
}

QCoro::Task<void> AppRootController::loadInternetInfo()
{
    const ApiResponse info = co_await m_api.plainGet(QStringLiteral("i"));
    if (info.ok() && (info.data.isObject() || info.data.isArray()))
        m_store.setInternetInfo(info.data);
}

void AppRootController::handleDeepLink(const QStringList &payload)
{
    const QString text = payload.value(0);
    const QUrl url(text, QUrl::StrictMode);
    // Text without a scheme parses as a relative URL and is ignored, as is an empty payload.
    if (text.isEmpty() || !url.isValid() || url.isRelative())
        return;
    const QUrlQuery query(url);
    auto param = [&query](const char *name) {
        return query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
    };

    // The whole link text is searched and the first match wins, so the order of these branches
    // matters.
    if (text.contains(QLatin1String("auth"))) {
        const QString access = param("access");
        const QString refresh = param("refresh");
        if (access.isEmpty() || refresh.isEmpty())
            return;
        // The pair has to be stored before the user is fetched for the new session.
        SessionCookies::writePair(m_cookies, access, refresh);
        getUserInfo();
    } else if (text.contains(QLatin1String("profile"))) {
        m_store.setPageProps(QJsonObject{{QStringLiteral("username"), param("username")}});
        m_store.setPage(QStringLiteral("profile"));
    } else if (text.contains(QLatin1String("anime"))) {
        // An id that is not a number becomes 0.
        m_store.setPageProps(QJsonObject{{QStringLiteral("id"), param("id").toDouble()}});
        m_store.setPage(QStringLiteral("anime"));
    }
}

} // namespace vokarin
