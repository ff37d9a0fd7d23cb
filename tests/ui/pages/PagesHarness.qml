import QtQuick
import Vokarin.App
import Vokarin.Store
import Vokarin.Pages.Home
import Vokarin.Pages.Anime
import Vokarin.Theme

// The catalogue pages in a window as the signed-in root holds them: the page
// area switching through the page-loading screen, each page with the
// controller the client's controllers make for it; "player" is a placeholder
// that shows its parameters.
Window {
    id: win
    required property Controllers controllers
    width: 1024
    height: 650
    visible: true
    color: Theme.window

    PageArea {
        anchors.fill: parent
        controllers: win.controllers
        pages: ({
            [Page.Index]: homePage,
            [Page.Anime]: animePage,
            [Page.Player]: placeholder
        })
    }

    Component {
        id: homePage
        HomePage {
            id: home
            controller: win.controllers.home(home)
        }
    }
    Component {
        id: animePage
        AnimePage {
            id: anime
            controller: win.controllers.anime(anime)
        }
    }
    Component {
        id: placeholder
        PlaceholderPage {}
    }
}
