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
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the one root")

    /// True from the start until the first screen is known: the login
    /// screen, or the pages of a user restored from the cache file. Nothing
    /// but the window's background is drawn meanwhile, so a signed-in user
    /// never sees the login screen flash by.
    Q_PROPERTY(bool restoring READ restoring NOTIFY restoringChanged)
public:
    AppRootController(Store &store, CookieStore &cookies, CurrentUser &user, HostBridge &bridge,
                      EventsSocket &events, QObject *parent = nullptr);

    /// The start-up sequence; call once.
    QCoro::Task<void> start();

    void handleDeepLink(const QStringList &payload);

    [[nodiscard]] bool restoring() const { return m_restoring; }

Q_SIGNALS:
    void restoringChanged();

private:
    void setRestored();

    Store &m_store;
    CookieStore &m_cookies;
    CurrentUser &m_user;
    HostBridge &m_bridge;
    EventsSocket &m_events;
    bool m_restoring = true;
};

} // namespace vokarin
