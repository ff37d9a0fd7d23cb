/*
 * Presents the user held in the store as display text and an avatar address, and turns the block's
 * actions into changes of the store and the cookies. Nothing about the user is copied here: each
 * getter reads the store afresh, and userChanged tells the bindings when to ask again. Without a
 * store the getters return empty values.
 */
#include "userblockcontroller.h"

#include "apiclient.h"
#include "cookiestore.h"
#include "store.h"
#include "vokarin/config.h"

#include <QJsonObject>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcChrome, "vokarin.core.chrome")

namespace vokarin {

UserBlockController::UserBlockController(QObject *parent)
    : QObject(parent)
    , m_mediaBase(QUrl(QString::fromUtf8(config::mediaBaseUrl))) {}

void UserBlockController::setStore(Store *store) {
    if (m_store == store)
        return;
    // Drops the link to the former store, whose changes would otherwise still trigger updates
    // here. On the first call the connection is empty and this does nothing.
    disconnect(m_userConnection);
    m_store = store;
    if (m_store)
        m_userConnection = connect(m_store, &Store::userInfoChanged, this, &UserBlockController::userChanged);
    Q_EMIT storeChanged();
    // The name, level and avatar come from the store, so swapping it changes them although neither
    // store has reported a change.
    Q_EMIT userChanged();
}

void UserBlockController::setCookies(CookieStore *cookies) {
    if (m_cookies == cookies)
        return;
    m_cookies = cookies;
    Q_EMIT cookiesChanged();
}

void UserBlockController::setMediaBaseUrl(const QUrl &url) {
    if (m_mediaBase == url)
        return;
    m_mediaBase = url;
    // The avatar address is built from this base and shares the user's notify signal.
    Q_EMIT userChanged();
}

QString UserBlockController::username() const {
    return m_store ? m_store->userInfo().toObject().value(QStringLiteral("username")).toString() : QString();
}

QString UserBlockController::levelText() const {
    if (!m_store)
        return {};
    const QJsonValue level = m_store->userInfo().toObject().value(QStringLiteral("level"));
    if (level.isUndefined() || level.isNull())
        return {};
    // Going through a variant accepts a level sent as a number or as a string: 12 and "12" both
    // read "12 уровень".
    return level.toVariant().toString() + QStringLiteral(" уровень");
}

QUrl UserBlockController::avatarUrl() const {
    const QString name = username();
    if (name.isEmpty() || !m_mediaBase.isValid())
        return {};
    // The name is one path segment: a "/", "?" or "#" in it must not change
    // which address is asked for.
    const QString path = QStringLiteral("media/user/") + QString::fromLatin1(QUrl::toPercentEncoding(name)) +
                         QStringLiteral("/60");
    // A name such as "a/b" gives "media/user/a%2Fb/60". The path is relative, so a base with a
    // path of its own must end in a slash to keep its last segment.
    return m_mediaBase.resolved(QUrl(path, QUrl::StrictMode));
}

void UserBlockController::openProfile() {
    if (!m_store)
        return;
    // The properties are set before the page, so whatever reacts to the page change already finds
    // the right user name.
    m_store->setPageProps(QJsonObject{{QStringLiteral("username"), username()}});
    m_store->setPage(QStringLiteral("profile"));
}

void UserBlockController::openSettings() {
    if (!m_store)
        return;
    m_store->setPageProps(QJsonObject{{QStringLiteral("username"), username()}});
    m_store->setPage(QStringLiteral("settings"));
}

void UserBlockController::signOut() {
    // The cookies go first, so handlers of the user change below run when the session has already
    // been cleared.
    if (m_cookies)
        SessionCookies::clear(*m_cookies);
    else
        qCWarning(lcChrome) << "sign-out without a cookie store: the session cookies stay";
    // Null empties the name and level through the getters. This happens even when there was no
    // cookie store to clear.
    if (m_store)
        m_store->setUserInfo(QJsonValue(QJsonValue::Null));
}

} // namespace vokarin
