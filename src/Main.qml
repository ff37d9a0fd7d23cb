import QtQuick
import Vokarin.Bridge
import Vokarin.Core
import Vokarin.Theme

// The main window and the table of pages. It lives in the executable's module
// because it is the one place that sees every page module.
Window {
    id: window
    objectName: "mainWindow"

    required property HostBridge bridge

    title: "vokarin"
    width: 1024
    height: 650
    minimumWidth: 1024
    minimumHeight: 650
    flags: Qt.Window | Qt.FramelessWindowHint
    color: Theme.window
    visible: true

    AppRoot {
        anchors.fill: parent
        bridge: window.bridge
        pages: ({
            index: placeholder,
            search: placeholder,
            my: placeholder,
            friends: placeholder,
            anime: placeholder,
            player: placeholder,
            profile: placeholder,
            settings: placeholder
        })
    }

    Component {
        id: placeholder
        PlaceholderPage {}
    }
}
