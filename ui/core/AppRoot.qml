pragma ComponentBehavior: Bound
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

    PageArea {
        id: pageArea
        x: Theme.navWidth
        y: Store.fullscreen ? 0 : Theme.titleBarHeight
        width: parent.width - x
        height: parent.height - y
        pages: root.pages
    }

    TitleBar {
        id: titleBar
        width: parent.width
        visible: !Store.fullscreen
        bridge: root.bridge
    }
}
