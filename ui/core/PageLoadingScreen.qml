import QtQuick
import Vokarin.Core
import Vokarin.Theme

// Shown between two pages. It takes the pending target when it comes on
// screen and commits that target 500 ms later; a further switch meanwhile only
// changes what is pending. Leaving the screen early cancels the commit.
Item {
    id: screen
    objectName: "pageLoadingScreen"

    property string target

    Component.onCompleted: {
        target = Store.currentPageLoading
        commit.start()
    }

    LoaderRing {
        anchors.centerIn: parent
        size: 77
        color: "#aaa"
    }

    Timer {
        id: commit
        interval: 500
        onTriggered: Store.setPage2(screen.target)
    }
}
