import QtQuick
import Vokarin.Platform
import Vokarin.App
import Vokarin.Store
import Vokarin.Chrome
import Vokarin.Login
import Vokarin.Theme

// What fills the window: the title bar (hidden in full screen), and below it
// the side navigation with the page the store names, or the login screen
// while nobody is signed in.
Item {
    id: root
    objectName: "appRoot"

    required property Controllers controllers
    required property AppRootController session
    /// Page (Page.Index, …) → the address of that page's file.
    required property var pages
    readonly property bool player: Store.pageId === Page.Player && !!Store.userInfo

    Rectangle {
        anchors.fill: parent
        color: Theme.window
        visible: !root.player
    }

    // The pages while a user is known, the login screen otherwise; nothing
    // while a stored session is still being restored.
    Loader {
        id: content
        x: 0
        // The player fills the window, under the title bar.
        y: Store.fullscreen || root.player ? 0 : Theme.titleBarHeight
        width: parent.width
        height: parent.height - y
        sourceComponent: Store.userInfo ? signedIn : (root.session.restoring ? null : signedOut)
    }

    Component {
        id: signedIn
        Item {
            PageArea {
                x: root.player ? 0 : Theme.navWidth
                width: parent.width - x
                height: parent.height
                controllers: root.controllers
                pages: root.pages
            }
            // Absent on the player page; created anew, and so narrow,
            // whenever it returns.
            Loader {
                objectName: "sideNavLoader"
                height: parent.height
                active: !root.player
                sourceComponent: SideNav {
                    id: nav
                    userBlock: root.controllers.userBlock(nav)
                }
            }
        }
    }

    Component {
        id: signedOut
        LoginScreen {
            id: login
            controller: root.controllers.login(login)
        }
    }

    TitleBar {
        id: titleBar
        width: parent.width
        visible: !Store.fullscreen
        bridge: root.controllers.bridge
    }
}
