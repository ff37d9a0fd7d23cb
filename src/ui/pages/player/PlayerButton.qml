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
    /// What the button does: its hint and its name for screen readers.
    property string hint

    signal activated()

    implicitWidth: size
    implicitHeight: size

    // Enter activates a focused button; Space keeps its meaning on the whole
    // screen (play and pause), as the player's keys have it. Like the
    // player's keys, it acts when released: a menu it opens does not take
    // the same release as a choice.
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: hint
    Accessible.onPressAction: activated()
    Keys.onReleased: event => {
        if (!event.isAutoRepeat && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)) {
            event.accepted = true;
            button.activated();
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: area.containsMouse ? "#59333333" : button.fill
        Behavior on color { ColorAnimation { duration: 200 } }
    }

    PlainText {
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

    FocusRing {}

    Hint {
        text: button.hint
        above: true
        // The hint leaves with the faded controls; it lies above them, not in them.
        visible: text.length > 0 && !button.pointerHidden && (area.containsMouse || button.activeFocus)
    }
}
