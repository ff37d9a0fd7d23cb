#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace vokarin {

class ApiClient;
class CookieStore;
class EventsSocket;
class HostBridge;
class LocalCache;
class Store;

/// What the interface does at start and on its own: restores the signed-in
/// user, fetches the network info, acts on deep links and opens the events
/// socket the first time a user is known.
class AppRootController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the application")
public:
    AppRootController(Store &store, ApiClient &api, CookieStore &cookies, LocalCache &cache, HostBridge &bridge,
                      EventsSocket &events, QObject *parent = nullptr);

    /// The start-up sequence; call once.
    QCoro::Task<void> start();

    /// Restores the user: the cache file first (when nobody is signed in),
    /// then the service.
    QCoro::Task<void> getUserInfo();
    QCoro::Task<void> loadInternetInfo();
    void handleDeepLink(const QStringList &payload);

private:
    QCoro::Task<void> fetchMe();

    Store &m_store;
    ApiClient &m_api;
    CookieStore &m_cookies;
    LocalCache &m_cache;
    HostBridge &m_bridge;
    EventsSocket &m_events;
};

} // namespace vokarin
