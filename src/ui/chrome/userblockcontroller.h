#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace vokarin {

class CookieStore;
class Store;

/// The signed-in user's block at the foot of the side navigation: what it
/// shows of the user, and its three actions (profile, settings, sign-out).
class UserBlockController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application for each side navigation")
    Q_PROPERTY(QString username READ username NOTIFY userChanged)
    Q_PROPERTY(QString levelText READ levelText NOTIFY userChanged)
    Q_PROPERTY(QUrl avatarUrl READ avatarUrl NOTIFY userChanged)

public:
    /// `mediaBase` is where avatars live. `store` and `cookies` outlive this
    /// object.
    UserBlockController(Store &store, CookieStore &cookies, QUrl mediaBase, QObject *parent = nullptr);

    [[nodiscard]] QString username() const;
    [[nodiscard]] QString levelText() const;
    [[nodiscard]] QUrl avatarUrl() const;

    Q_INVOKABLE void openProfile();
    Q_INVOKABLE void openSettings();
    /// Ends the session on this machine only: the service is not told, and
    /// the cache files and the events socket stay as they are.
    Q_INVOKABLE void signOut();

Q_SIGNALS:
    void userChanged();

private:
    Store &m_store;
    CookieStore &m_cookies;
    const QUrl m_mediaBase;
};

} // namespace vokarin
