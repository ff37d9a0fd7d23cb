import QtQuick
import Vokarin.App
import Vokarin.Store
import Vokarin.Update
import Vokarin.Pages.Home
import Vokarin.Pages.Anime
import Vokarin.Pages.Friends
import Vokarin.Pages.Library
import Vokarin.Pages.Player
import Vokarin.Pages.Profile
import Vokarin.Pages.Search
import Vokarin.Pages.Settings
import Vokarin.Theme

// The main window and the table of pages. Every screen gets its controller
// from `controllers` when it is created.
Window {
    id: window
    objectName: "mainWindow"

    required property Controllers controllers
    required property AppRootController session

    title: "vokarin"
    width: 1024
    height: 650
    minimumWidth: 1024
    minimumHeight: 650
    flags: Qt.Window | Qt.FramelessWindowHint
    // Black behind the player: the video is drawn over the window's clear
    // colour alone, without a full-window fill under it.
    color: Store.pageId === Page.Player ? Theme.black : Theme.window
    visible: true

    AppRoot {
        anchors.fill: parent
        controllers: window.controllers
        session: window.session
        pages: ({
            [Page.Index]: homePage,
            [Page.Search]: searchPage,
            [Page.My]: libraryPage,
            [Page.Friends]: friendsPage,
            [Page.Anime]: animePage,
            [Page.Player]: playerPage,
            [Page.Profile]: profilePage,
            [Page.Settings]: settingsPage
        })
    }

    // Over the pages, once a newer release is found, but below the title bar:
    // the window can still be moved, minimised and closed while it shows
    // (it stays after a failed download).
    UpdateScreen {
        id: updateScreen
        anchors.fill: parent
        anchors.topMargin: Store.fullscreen ? 0 : Theme.titleBarHeight
        controller: window.controllers.update(updateScreen)
    }

    Component {
        id: homePage
        HomePage {
            id: home
            controller: window.controllers.home(home)
        }
    }

    Component {
        id: animePage
        AnimePage {
            id: anime
            controller: window.controllers.anime(anime)
        }
    }

    Component {
        id: searchPage
        SearchPage {
            id: search
            controller: window.controllers.search(search)
        }
    }

    Component {
        id: settingsPage
        SettingsPage {
            id: settings
            controller: window.controllers.settings(settings)
        }
    }

    Component {
        id: libraryPage
        LibraryPage {
            id: library
            controller: window.controllers.library(library)
        }
    }

    Component {
        id: friendsPage
        FriendsPage {
            id: friends
            controller: window.controllers.friends(friends)
        }
    }

    Component {
        id: profilePage
        ProfilePage {
            id: profile
            controller: window.controllers.profile(profile)
        }
    }

    Component {
        id: playerPage
        PlayerPage {
            id: player
            controller: window.controllers.player(player)
        }
    }

    Component {
        id: placeholder
        PlaceholderPage {}
    }
}
