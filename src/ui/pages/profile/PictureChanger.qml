import QtQuick
import Vokarin.Theme

// Covers a picture of the own profile: a dimmed layer with the "image" icon
// fades in while the pointer is over it, and a press asks for a file.
Item {
    id: changer

    property real radius: 0
    signal chosen()

    Rectangle {
        objectName: "pictureChangerOverlay"
        anchors.fill: parent
        radius: changer.radius
        color: "#82000000" // #00000082 in RGBA order
        opacity: area.containsMouse ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: Theme.transition } }

        Text {
            anchors.centerIn: parent
            text: "image"
            font.family: Theme.iconFont
            font.pixelSize: 32
            color: Theme.light
        }
    }
    MouseArea {
        id: area
        objectName: "pictureChangerArea"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: changer.chosen()
    }
}
