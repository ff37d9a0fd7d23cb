#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

namespace vokarin {

class ApiClient;
class CookieStore;
class LocalCache;
class Store;

/// The signed-in user and the network info in the store: restored from the
/// cache file while nobody is known, then fetched from the service. Used at
/// start, after a deep-link sign-in and after every login.
class CurrentUser : public QObject {
    Q_OBJECT
public:
    /// Everything given outlives this object.
    CurrentUser(Store &store, ApiClient &api, CookieStore &cookies, LocalCache &cache,
                QObject *parent = nullptr);

    /// Shows the cached user at once (when none is shown yet), then asks the
    /// service for the user and the network info without waiting for them.
    QCoro::Task<void> load();
    /// Only the first step of `load`: the cached user, when none is shown.
    QCoro::Task<void> showCached();

    /// The cache file that holds the last user the service sent.
    [[nodiscard]] static QString cacheFile();

private:
    QCoro::Task<void> fetchMe();
    QCoro::Task<void> loadInternetInfo();

    Store &m_store;
    ApiClient &m_api;
    CookieStore &m_cookies;
    LocalCache &m_cache;
};

} // namespace vokarin
