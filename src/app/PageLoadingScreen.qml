import QtQuick
import Vokarin.App
import Vokarin.Theme

// Shown between two pages; the controller commits the pending page.
Item {
    id: screen
    objectName: "pageLoadingScreen"

    required property PageLoadingController controller

    LoaderRing {
        anchors.centerIn: parent
        size: 77
        color: "#aaa"
    }
}
