import QtQuick
import Vokarin.Bridge
import Vokarin.Core
import Vokarin.Theme

// What fills the window: the title bar (hidden in full screen) and the page
// area with the page the store names.
Item {
    id: root
    objectName: "appRoot"

    required property HostBridge bridge
    /// Page identifier → Component of that page.
    required property var pages

    Rectangle {
        anchors.fill: parent
        color: Theme.window
    }

    // The pages while a user is known, the login screen otherwise.
    Loader {
        id: content
        x: 0
        y: Store.fullscreen ? 0 : Theme.titleBarHeight
        width: parent.width
        height: parent.height - y
        sourceComponent: Store.userInfo ? signedIn : signedOut
    }

    Component {
        id: signedIn
        Item {
            PageArea {
                x: Theme.navWidth
                width: parent.width - x
                height: parent.height
                pages: root.pages
            }
        }
    }

    Component {
        id: signedOut
        LoginPlaceholder {}
    }

    TitleBar {
        id: titleBar
        width: parent.width
        visible: !Store.fullscreen
        bridge: root.bridge
    }
}
