import QtQuick
import Vokarin.App
import Vokarin.Store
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
            [Page.Index]: "qrc:/qt/qml/Vokarin/App/HomeEntry.qml",
            [Page.Anime]: "qrc:/qt/qml/Vokarin/App/AnimeEntry.qml",
            [Page.Player]: "qrc:/qt/qml/Vokarin/App/PlaceholderPage.qml"
        })
    }
}
