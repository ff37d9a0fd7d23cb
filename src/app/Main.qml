import QtQuick
import Vokarin.App
import Vokarin.Store
import Vokarin.Update
import Vokarin.Theme

// The main window and the table of pages. Every screen gets its controller
// from `controllers` when it is created.
Window {
    id: window
    objectName: "mainWindow"

    required property Controllers controllers
    required property AppRootController session

    title: "vokarin"
    width: 1024
    height: 650
    minimumWidth: 1024
    minimumHeight: 650
    flags: Qt.Window | Qt.FramelessWindowHint
    // Black behind the player: the video is drawn over the window's clear
    // colour alone, without a full-window fill under it.
    color: Store.pageId === Page.Player ? Theme.black : Theme.window
    visible: true

    AppRoot {
        anchors.fill: parent
        controllers: window.controllers
        session: window.session
        // Each page's file, compiled when the page is first shown: naming
        // the page types here had every page and all it imports load
        // before the first frame.
        pages: ({
            [Page.Index]: Qt.resolvedUrl("HomeEntry.qml"),
            [Page.Search]: Qt.resolvedUrl("SearchEntry.qml"),
            [Page.My]: Qt.resolvedUrl("LibraryEntry.qml"),
            [Page.Friends]: Qt.resolvedUrl("FriendsEntry.qml"),
            [Page.Anime]: Qt.resolvedUrl("AnimeEntry.qml"),
            [Page.Player]: Qt.resolvedUrl("PlayerEntry.qml"),
            [Page.Profile]: Qt.resolvedUrl("ProfileEntry.qml"),
            [Page.Settings]: Qt.resolvedUrl("SettingsEntry.qml")
        })
    }

    // Over the pages, once a newer release is found, but below the title bar:
    // the window can still be moved, minimised and closed while it shows
    // (it stays after a failed download).
    UpdateScreen {
        id: updateScreen
        anchors.fill: parent
        anchors.topMargin: Store.fullscreen ? 0 : Theme.titleBarHeight
        controller: window.controllers.update(updateScreen)
    }

    Component {
        id: placeholder
        PlaceholderPage {}
    }
}
