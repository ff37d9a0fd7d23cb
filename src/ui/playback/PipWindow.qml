pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import Vokarin.Theme

// The picture-in-picture window: small, frameless, above other windows, in
// the screen's lower right corner. It stays hidden until a video moves in.
Window {
    id: pip
    objectName: "pipWindow"
    width: 384
    height: 216
    x: Screen.width - width - 24
    y: Screen.height - height - 64
    visible: false
    color: Theme.black
    flags: Qt.Window | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    title: "vokarin"

    // Space and Escape while this window has the keys: the player decides.
    signal playToggled
    signal leaveRequested

    Item {
        objectName: "pipKeys"
        anchors.fill: parent
        focus: true
        Keys.onSpacePressed: pip.playToggled()
        Keys.onEscapePressed: pip.leaveRequested()
    }

    // Without a frame the window is moved by dragging the picture.
    DragHandler {
        target: null
        onActiveChanged: if (active) pip.startSystemMove()
    }
}
