#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace vokarin {

class AnimeController;
class AppServices;
class FriendsController;
class HomeController;
class HostBridge;
class LibraryController;
class LoginController;
class PageLoadingController;
class PlayerController;
class ProfileController;
class SearchController;
class SettingsController;
class UpdateController;
class UserBlockController;

/// Makes each screen's controller with exactly the services it uses. The
/// window gets this one object; a screen asks for its controller when it is
/// created and owns it (`owner` is the screen), so a controller never
/// outlives what it drives.
class Controllers : public QObject {
    Q_OBJECT
    // The meta-object needs the full types it hands to QML.
    Q_MOC_INCLUDE("platform/hostbridge.h")
    Q_MOC_INCLUDE("app/pageloadingcontroller.h")
    Q_MOC_INCLUDE("ui/chrome/userblockcontroller.h")
    Q_MOC_INCLUDE("ui/login/logincontroller.h")
    Q_MOC_INCLUDE("ui/pages/anime/animecontroller.h")
    Q_MOC_INCLUDE("ui/pages/friends/friendscontroller.h")
    Q_MOC_INCLUDE("ui/pages/home/homecontroller.h")
    Q_MOC_INCLUDE("ui/pages/library/librarycontroller.h")
    Q_MOC_INCLUDE("ui/pages/player/playercontroller.h")
    Q_MOC_INCLUDE("ui/pages/profile/profilecontroller.h")
    Q_MOC_INCLUDE("ui/pages/search/searchcontroller.h")
    Q_MOC_INCLUDE("ui/pages/settings/settingscontroller.h")
    Q_MOC_INCLUDE("ui/update/updatecontroller.h")
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")
    /// The window operations of the title bar.
    Q_PROPERTY(vokarin::HostBridge *bridge READ bridge CONSTANT)
public:
    /// `services` outlives this object.
    explicit Controllers(AppServices &services, QObject *parent = nullptr);

    [[nodiscard]] HostBridge *bridge() const;

    Q_INVOKABLE vokarin::PageLoadingController *pageLoading(QObject *owner);
    Q_INVOKABLE vokarin::HomeController *home(QObject *owner);
    Q_INVOKABLE vokarin::AnimeController *anime(QObject *owner);
    Q_INVOKABLE vokarin::SearchController *search(QObject *owner);
    Q_INVOKABLE vokarin::SettingsController *settings(QObject *owner);
    Q_INVOKABLE vokarin::LibraryController *library(QObject *owner);
    Q_INVOKABLE vokarin::FriendsController *friends(QObject *owner);
    Q_INVOKABLE vokarin::PlayerController *player(QObject *owner);
    Q_INVOKABLE vokarin::ProfileController *profile(QObject *owner);
    Q_INVOKABLE vokarin::LoginController *login(QObject *owner);
    Q_INVOKABLE vokarin::UserBlockController *userBlock(QObject *owner);
    Q_INVOKABLE vokarin::UpdateController *update(QObject *owner);

private:
    AppServices &m_services;
};

} // namespace vokarin
