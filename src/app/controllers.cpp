/*
 * Makes the controllers of the screens on demand, picking for each the services and settings it
 * needs from the one shared set. Apart from the bridge, which is handed out as it is, each call
 * creates a new object and keeps no record of it, so asking twice gives two independent
 * controllers. The caller passes the owner that goes to the new controller, and the services must
 * outlive them all.
 */
#include "app/controllers.h"

#include "app/pageloadingcontroller.h"
#include "app/services.h"
#include "ui/chrome/userblockcontroller.h"
#include "ui/login/logincontroller.h"
#include "ui/pages/anime/animecontroller.h"
#include "ui/pages/friends/friendscontroller.h"
#include "ui/pages/home/homecontroller.h"
#include "ui/pages/library/librarycontroller.h"
#include "ui/pages/player/playercontroller.h"
#include "ui/pages/profile/profilecontroller.h"
#include "ui/pages/search/searchcontroller.h"
#include "ui/pages/settings/settingscontroller.h"
#include "ui/update/updatecontroller.h"

#include <QQmlEngine>
#include <QThreadPool>

namespace vokarin {

namespace {
// The screen owns its controller: QML must not collect it.
template<typename T> T *owned(T *controller)
{
    // An explicit mark holds even when no script refers to the controller any more; the engine
    // then leaves its deletion to the C++ side.
    QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
    return controller;
}
} // namespace

Controllers::Controllers(AppServices &services, QObject *parent)
    : QObject(parent)
    , m_services(services)
{
}

HostBridge *Controllers::bridge() const
{
    // This is the shared service itself, not a new object: it takes no owner, and the caller must
    // not delete it.
    return &m_services.bridge;
}

PageLoadingController *Controllers::pageLoading(QObject *owner)
{
    return owned(new PageLoadingController(m_services.store, owner));
}

HomeController *Controllers::home(QObject *owner)
{
    AppServices &s = m_services;
    return owned(new HomeController(s.store, s.animes, s.presence, s.settings.webSite, owner));
}

AnimeController *Controllers::anime(QObject *owner)
{
    AppServices &s = m_services;
    // The braces fill one argument by position, the relay first and the mirror second, so swapping
    // them could go unnoticed.
    return owned(
        new AnimeController(s.store, s.animes, s.bridge, {s.settings.corsRelay, s.settings.mirror4k}, owner));
}

SearchController *Controllers::search(QObject *owner)
{
    return owned(new SearchController(m_services.animes, owner));
}

FriendsController *Controllers::friends(QObject *owner)
{
    AppServices &s = m_services;
    return owned(
        new FriendsController(s.social, s.settings.mediaBase, s.settings.periods.presenceRefreshMs, owner));
}

ProfileController *Controllers::profile(QObject *owner)
{
    AppServices &s = m_services;
    // The pool is the one of the whole process, shared with other users of it, so long blocking
    // work there delays theirs.
    return owned(new ProfileController(s.store, s.social, *QThreadPool::globalInstance(),
                                       s.settings.mediaBase, owner));
}

SettingsController *Controllers::settings(QObject *owner)
{
    AppServices &s = m_services;
    return owned(new SettingsController(s.store, s.preferences, s.presence, s.api, s.bridge, owner));
}

LibraryController *Controllers::library(QObject *owner)
{
    return owned(new LibraryController(m_services.animes, owner));
}

PlayerController *Controllers::player(QObject *owner)
{
    AppServices &s = m_services;
    // The nine services travel as one braced argument, matched by position: a service added to
    // that type needs its place here in the same order.
    return owned(new PlayerController(
        {s.store, s.preferences, s.network, s.api, s.animes, s.sources, s.events, s.presence, s.bridge},
        s.settings.secondarySourceName, s.settings.periods.watchSaveMs, owner));
}

LoginController *Controllers::login(QObject *owner)
{
    AppServices &s = m_services;
    // The site address is turned into a URL here, while the home controller gets the same setting
    // unconverted.
    return owned(
        new LoginController(s.api, s.cookies, s.currentUser, s.bridge, QUrl(s.settings.webSite), owner));
}

UserBlockController *Controllers::userBlock(QObject *owner)
{
    AppServices &s = m_services;
    return owned(new UserBlockController(s.store, s.cookies, s.settings.mediaBase, owner));
}

UpdateController *Controllers::update(QObject *owner)
{
    AppServices &s = m_services;
    return owned(new UpdateController(s.updater, s.bridge, owner));
}

} // namespace vokarin
