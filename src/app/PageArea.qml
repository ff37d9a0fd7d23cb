import QtQuick
import QtQuick.Shapes
import Vokarin.App
import Vokarin.Store
import Vokarin.Theme

// The page on screen, created anew on every switch; "loading" shows the
// page-loading screen in its place.
Rectangle {
    id: area
    objectName: "pageArea"

    required property Controllers controllers
    /// Page (Page.Index, …) → the address of that page's file.
    required property var pages

    // The player draws over the window's black without a fill of its own
    // (every full-window fill costs a frame's worth of pixels on a software
    // renderer), and without rounded corners.
    readonly property bool player: Store.pageId === Page.Player
    color: player ? "transparent" : Theme.pageArea
    clip: true

    Loader {
        id: page
        objectName: "pageLoader"
        anchors.fill: parent
    }

    // A page is made from its file with the controllers it takes its own
    // controller from; the loader is emptied first, so that every switch
    // makes the page anew.
    function show() {
        page.source = ""
        page.sourceComponent = null
        if (Store.pageId === Page.Loading)
            page.sourceComponent = loadingScreen
        else if (area.pages[Store.pageId])
            page.setSource(area.pages[Store.pageId], { controllers: area.controllers })
    }
    Component.onCompleted: show()
    Connections {
        target: Store
        function onCurrentPageChanged() { area.show() }
    }

    Component {
        id: loadingScreen
        PageLoadingScreen {
            id: loading
            controller: area.controllers.pageLoading(loading)
        }
    }

    // The left corners are rounded: window-coloured caps over the page's
    // corners keep the page's content inside the curve.
    Repeater {
        model: area.player ? 0 : 2
        delegate: Shape {
            id: cap
            required property int index
            readonly property int r: Theme.pageAreaRadius
            x: 0
            y: index === 0 ? 0 : area.height - r
            width: r
            height: r
            z: 10
            transform: Scale { origin.y: cap.r / 2; yScale: cap.index === 0 ? 1 : -1 }
            ShapePath {
                fillColor: Theme.window
                strokeColor: "transparent"
                startX: 0; startY: 0
                PathLine { x: cap.r; y: 0 }
                PathArc { x: 0; y: cap.r; radiusX: cap.r; radiusY: cap.r; direction: PathArc.Counterclockwise }
                PathLine { x: 0; y: 0 }
            }
        }
    }
}
