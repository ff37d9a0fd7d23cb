/*
 * Turns the store's user record into the texts and avatar address the navigation block shows, and
 * its actions into store changes. Nothing is cached: the getters read the store anew whenever
 * userChanged fires, and with no user they give empty texts.
 */
#include "ui/chrome/userblockcontroller.h"

#include "services/api/apiclient.h"
#include "services/api/cookiestore.h"
#include "ui/pages/picturenetwork.h"
#include "ui/pages/usertext.h"
#include "ui/store/store.h"

#include <QJsonObject>

namespace vokarin {

UserBlockController::UserBlockController(Store &store, CookieStore &cookies, QUrl mediaBase, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_cookies(cookies)
    , m_mediaBase(std::move(mediaBase))
{
    connect(&m_store, &Store::userInfoChanged, this, &UserBlockController::userChanged);
    // A new picture revision changes the avatar's address even when the user record stays the
    // same.
    connect(&m_store, &Store::pictureRevisionChanged, this, &UserBlockController::userChanged);
}

QString UserBlockController::username() const
{
    return m_store.userInfo().toObject().value(QStringLiteral("username")).toString();
}

QString UserBlockController::levelText() const
{
    const QJsonValue level = m_store.userInfo().toObject().value(QStringLiteral("level"));
    // Only a missing level hides the text; level 0 is still shown.
    if (level.isUndefined() || level.isNull())
        return {};
    return level.toVariant().toString() + QStringLiteral(" уровень");
}

QUrl UserBlockController::avatarUrl() const
{
    // The qualifier is needed: the member of the same name hides the free function.
    return revisedPicture(vokarin::avatarUrl(m_mediaBase, m_store.userInfo()), m_store.pictureRevision());
}

void UserBlockController::openProfile()
{
    m_store.navigate(page::Profile, QJsonObject{{QStringLiteral("username"), username()}});
}

void UserBlockController::openSettings()
{
    m_store.navigate(page::Settings, QJsonObject{{QStringLiteral("username"), username()}});
}

void UserBlockController::signOut()
{
    SessionCookies::clear(m_cookies);
    m_store.setUserInfo(QJsonValue(QJsonValue::Null));
}

} // namespace vokarin
