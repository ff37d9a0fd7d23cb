import QtQuick
import Vokarin.Theme

// A round control of the player: a glyph of the symbol font, a light fill
// under the pointer.
Item {
    id: button

    property string glyph
    property int size: 43
    property int glyphSize: 26
    /// The big buttons in the middle have a faint fill of their own.
    property color fill: "transparent"
    property bool pointerHidden: false

    signal activated()

    implicitWidth: size
    implicitHeight: size

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: area.containsMouse ? "#59333333" : button.fill
        Behavior on color { ColorAnimation { duration: 200 } }
    }

    Text {
        anchors.centerIn: parent
        text: button.glyph
        color: "#ececec"
        font.family: Theme.iconFont
        font.pixelSize: button.glyphSize
    }

    MouseArea {
        id: area
        anchors.fill: parent
        // Faded controls still answer clicks but follow no hover: the scene
        // sends one with every video frame.
        hoverEnabled: !button.pointerHidden
        cursorShape: button.pointerHidden ? Qt.BlankCursor : Qt.PointingHandCursor
        onClicked: button.activated()
    }
}
