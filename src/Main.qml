import QtQuick
import Vokarin.Bridge
import Vokarin.Core
import Vokarin.Pages
import Vokarin.Theme

// The main window and the table of pages. It lives in the executable's module
// because it is the one place that sees every page module.
Window {
    id: window
    objectName: "mainWindow"

    required property HostBridge bridge
    required property Updater updater
    required property ApiClient api
    required property CookieStore cookies
    required property AppRootController appController
    required property PageContext pageContext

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
        api: window.api
        cookies: window.cookies
        appController: window.appController
        pages: ({
            index: homePage,
            search: placeholder,
            my: placeholder,
            friends: placeholder,
            anime: animePage,
            player: placeholder,
            profile: placeholder,
            settings: placeholder
        })
    }

    // Over everything the application root draws, once a newer release is found.
    UpdateScreen {
        anchors.fill: parent
        bridge: window.bridge
        updater: window.updater
    }

    Component {
        id: homePage
        HomePage {
            context: window.pageContext
        }
    }

    Component {
        id: animePage
        AnimePage {
            context: window.pageContext
        }
    }

    Component {
        id: placeholder
        PlaceholderPage {}
    }
}
