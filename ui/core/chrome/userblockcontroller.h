#pragma once

#include "cookiestore.h"
#include "store.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace vokarin {

/// The signed-in user's block at the foot of the side navigation: what it
/// shows of the user, and its three actions (profile, settings, sign-out).
class UserBlockController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vokarin::Store *store READ store WRITE setStore NOTIFY storeChanged REQUIRED)
    Q_PROPERTY(vokarin::CookieStore *cookies READ cookies WRITE setCookies NOTIFY cookiesChanged REQUIRED)
    /// Where avatars live; the build's media host unless a caller says otherwise.
    Q_PROPERTY(QUrl mediaBaseUrl READ mediaBaseUrl WRITE setMediaBaseUrl NOTIFY userChanged)
    Q_PROPERTY(QString username READ username NOTIFY userChanged)
    Q_PROPERTY(QString levelText READ levelText NOTIFY userChanged)
    Q_PROPERTY(QUrl avatarUrl READ avatarUrl NOTIFY userChanged)

public:
    explicit UserBlockController(QObject *parent = nullptr);

    Store *store() const { return m_store; }
    void setStore(Store *store);
    CookieStore *cookies() const { return m_cookies; }
    void setCookies(CookieStore *cookies);
    QUrl mediaBaseUrl() const { return m_mediaBase; }
    void setMediaBaseUrl(const QUrl &url);

    [[nodiscard]] QString username() const;
    [[nodiscard]] QString levelText() const;
    [[nodiscard]] QUrl avatarUrl() const;

    Q_INVOKABLE void openProfile();
    Q_INVOKABLE void openSettings();
    /// Ends the session on this machine only: the service is not told, and
    /// the cache files and the events socket stay as they are.
    Q_INVOKABLE void signOut();

Q_SIGNALS:
    void storeChanged();
    void cookiesChanged();
    void userChanged();

private:
    QPointer<Store> m_store;
    QPointer<CookieStore> m_cookies;
    QUrl m_mediaBase;
    QMetaObject::Connection m_userConnection;
};

} // namespace vokarin
