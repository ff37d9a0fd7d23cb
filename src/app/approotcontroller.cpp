#include "app/approotcontroller.h"

#include "platform/deeplink.h"
#include "platform/hostbridge.h"
#include "services/api/apiclient.h"
#include "services/api/cookiestore.h"
#include "services/events/eventssocket.h"
#include "ui/account/currentuser.h"
#include "ui/store/store.h"

#include <QJsonValue>
#include <QLoggingCategory>
#include <QUrl>

Q_LOGGING_CATEGORY(lcRoot, "vokarin.core.root")

namespace vokarin {

AppRootController::AppRootController(Store &store, CookieStore &cookies, CurrentUser &user,
                                     HostBridge &bridge, EventsSocket &events, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_cookies(cookies)
    , m_user(user)
    , m_bridge(bridge)
    , m_events(events)
{
    // The socket opens the first time a user is known, from the cache or the
    // service, and is never closed by a sign-out. It signs in with the
    // session's access token: a user shown before the keychain has answered
    // opens it once the session is known (`start`).
    connect(&m_store, &Store::userInfoChanged, this, [this] {
        if (m_store.userInfo().isObject() && m_cookies.isReady())
            m_events.start();
    });
}

QCoro::Task<void> AppRootController::start()
{
    connect(&m_bridge, &HostBridge::deepLink, this, [this](const QStringList &urls) {
        qCInfo(lcRoot).noquote() << "Deep link opened:" << redactSessionTokens(urls.value(0));
        handleDeepLink(urls);
    });
    // An index that lists no session settles the start as it is read: nobody
    // is signed in, and the login screen is made in the same event, before
    // the window draws its first frame (the coroutine below goes on an event
    // later, and the window drew empty first).
    connect(
        &m_cookies, &CookieStore::indexLoaded, this,
        [this] {
            if (!m_cookies.listed(SessionCookies::refresh) && !m_store.userInfo().isObject())
                setRestored();
        },
        Qt::SingleShotConnection);
    // The index names the session's cookies and when they run out, not their
    // values: a session it lists shows its cached user at once, while the
    // keychain is still being asked for the values.
    co_await m_cookies.indexRead();
    const bool listed = m_cookies.listed(SessionCookies::refresh);
    if (listed) {
        co_await m_user.showCached();
        if (m_store.userInfo().isObject())
            setRestored();
    }
    co_await m_cookies.ready();
    if (!m_cookies.value(SessionCookies::refresh).isEmpty())
        co_await m_user.load();
    else if (listed)
        // The keychain no longer holds the session (or did not answer):
        // signed out, as without a session.
        m_store.setUserInfo(QJsonValue(QJsonValue::Null));
    if (m_store.userInfo().isObject())
        m_events.start();
    setRestored();
}

void AppRootController::setRestored()
{
    if (!m_restoring)
        return;
    m_restoring = false;
    Q_EMIT restoringChanged();
}

void AppRootController::handleDeepLink(const QStringList &payload)
{
    const QString text = payload.value(0);
    const QUrl url = parseDeepLink(text);
    if (text.isEmpty() || !url.isValid() || url.isRelative())
        return;
    auto param = [&url](const char *name) { return deepLinkParameter(url, QString::fromLatin1(name)); };

    if (text.contains(QLatin1String("auth"))) {
        const QString access = param("access");
        const QString refresh = param("refresh");
        if (access.isEmpty() || refresh.isEmpty())
            return;
        SessionCookies::writePair(m_cookies, access, refresh);
        m_user.load();
    } else if (text.contains(QLatin1String("profile"))) {
        m_store.navigate(page::Profile, QJsonObject{{QStringLiteral("username"), param("username")}});
    } else if (text.contains(QLatin1String("anime"))) {
        m_store.navigate(page::Anime, QJsonObject{{QStringLiteral("id"), param("id").toDouble()}});
    }
}

} // namespace vokarin
