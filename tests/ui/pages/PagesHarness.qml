import QtQuick
import Vokarin.Core
import Vokarin.Pages
import Vokarin.Theme

// The catalogue pages in a window as the signed-in root holds them: the page
// area switching through the page-loading screen; "player" is a placeholder
// that shows its parameters.
Window {
    id: win
    required property PageContext context
    width: 1024
    height: 650
    visible: true
    color: Theme.window

    PageArea {
        anchors.fill: parent
        pages: ({
            index: homePage,
            anime: animePage,
            player: placeholder
        })
    }

    Component {
        id: homePage
        HomePage {
            context: win.context
        }
    }
    Component {
        id: animePage
        AnimePage {
            context: win.context
        }
    }
    Component {
        id: placeholder
        PlaceholderPage {}
    }
}
