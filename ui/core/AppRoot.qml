import QtQuick
import Vokarin.Bridge
import Vokarin.Core
import Vokarin.Theme

// What fills the window: the title bar (hidden in full screen), and below it
// the side navigation with the page the store names, or the login screen
// while nobody is signed in.
Item {
    id: root
    objectName: "appRoot"

    required property HostBridge bridge
    required property ApiClient api
    required property CookieStore cookies
    required property AppRootController appController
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
            // Absent on the player page; created anew, and so narrow,
            // whenever it returns.
            Loader {
                objectName: "sideNavLoader"
                height: parent.height
                active: Store.currentPage !== "player"
                sourceComponent: SideNav {
                    cookies: root.cookies
                }
            }
        }
    }

    Component {
        id: signedOut
        LoginScreen {
            bridge: root.bridge
            api: root.api
            cookies: root.cookies
            appController: root.appController
        }
    }

    TitleBar {
        id: titleBar
        width: parent.width
        visible: !Store.fullscreen
        bridge: root.bridge
    }
}
