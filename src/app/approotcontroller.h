#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace vokarin {

class CookieStore;
class CurrentUser;
class EventsSocket;
class HostBridge;
class Store;

/// What the interface does at start and on its own: restores the signed-in
/// user, fetches the network info, acts on deep links and opens the events
/// socket the first time a user is known.
class AppRootController : public QObject {
    Q_OBJECT
public:
    AppRootController(Store &store, CookieStore &cookies, CurrentUser &user, HostBridge &bridge,
                      EventsSocket &events, QObject *parent = nullptr);

    /// The start-up sequence; call once.
    QCoro::Task<void> start();

    void handleDeepLink(const QStringList &payload);

private:
    Store &m_store;
    CookieStore &m_cookies;
    CurrentUser &m_user;
    HostBridge &m_bridge;
    EventsSocket &m_events;
};

} // namespace vokarin
