import QtQuick
import Vokarin.Pages
import Vokarin.Theme

// The home page alone in a window, as the page area would hold it.
Window {
    id: win
    required property PageContext context
    width: 1024
    height: 650
    visible: true
    color: Theme.pageArea

    HomePage {
        anchors.fill: parent
        context: win.context
    }
}
