#include "ui/account/currentuser.h"

#include "services/api/apiclient.h"
#include "services/api/cookiestore.h"
#include "services/cache/localcache.h"
#include "ui/store/store.h"

namespace vokarin {

namespace {
const QString kUserInfoFile = QStringLiteral("userinfo.json");
}

CurrentUser::CurrentUser(Store &store, ApiClient &api, CookieStore &cookies, LocalCache &cache,
                         QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_api(api)
    , m_cookies(cookies)
    , m_cache(cache)
{
}

QString CurrentUser::cacheFile()
{
    return kUserInfoFile;
}

QCoro::Task<void> CurrentUser::showCached()
{
    if (m_store.userInfo().isObject())
        co_return;
    const auto cached = co_await m_cache.readCacheFile(kUserInfoFile);
    // A user who came meanwhile (a login) is newer than the file.
    if (!m_store.userInfo().isObject())
        m_store.setUserInfo(cached.value_or(QJsonValue(QJsonValue::Null)));
}

QCoro::Task<void> CurrentUser::load()
{
    co_await showCached();
    fetchMe();
    loadInternetInfo();
}

QCoro::Task<void> CurrentUser::fetchMe()
{
    const ApiResponse me = co_await m_api.get(QStringLiteral("users/me"));
    // A 2xx whose body is not a record (a cut or garbled answer) names no
    // user: it must neither sign the shown user out nor replace the file.
    if (me.ok() && me.data.isObject()) {
        m_store.setUserInfo(me.data);
        m_cache.writeCacheFile(kUserInfoFile, me.data);
    } else if (me.status == 403) {
        SessionCookies::clear(m_cookies);
        m_store.setUserInfo(QJsonValue(QJsonValue::Null));
    }
}

QCoro::Task<void> CurrentUser::loadInternetInfo()
{
    const ApiResponse info = co_await m_api.plainGet(QStringLiteral("i"));
    if (info.ok() && (info.data.isObject() || info.data.isArray()))
        m_store.setInternetInfo(info.data);
}

} // namespace vokarin
