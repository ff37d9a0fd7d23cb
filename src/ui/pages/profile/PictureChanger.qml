import QtQuick
import Vokarin.Theme

// Covers a picture of the own profile: a dimmed layer with the "image" icon
// fades in while the pointer is over it (or the keyboard's focus is on it),
// and a press, Enter or Space asks for a file.
Item {
    id: changer

    property real radius: 0
    /// What it does, for screen readers.
    property string name
    signal chosen()

    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: name
    Accessible.onPressAction: changer.chosen()
    Keys.onReturnPressed: changer.chosen()
    Keys.onEnterPressed: changer.chosen()
    Keys.onSpacePressed: changer.chosen()

    Rectangle {
        objectName: "pictureChangerOverlay"
        anchors.fill: parent
        radius: changer.radius
        color: "#82000000" // #00000082 in RGBA order
        opacity: area.containsMouse || changer.activeFocus ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: Theme.transition } }

        PlainText {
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
    FocusRing {}
}
