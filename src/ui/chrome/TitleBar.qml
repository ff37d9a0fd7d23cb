pragma ComponentBehavior: Bound
import QtQuick
import Vokarin.Platform
import Vokarin.Store
import Vokarin.Theme

// The window's own title bar. Its bare surface moves the window and a
// double-click there toggles maximise; the two button groups, padding
// included, never start a drag.
Rectangle {
    id: bar
    objectName: "titleBar"

    required property HostBridge bridge

    /// Outer padding of the two button groups.
    readonly property int groupPadding: 10

    height: Theme.titleBarHeight
    color: Theme.window
    z: 100

    MouseArea {
        objectName: "dragRegion"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        onPressed: bar.bridge.startDrag()
        onDoubleClicked: bar.bridge.toggleMaximize()
    }

    component TitleButton: Rectangle {
        id: button
        required property string icon
        /// What the button does, for its hint and for screen readers.
        required property string hint
        signal activated()
        width: Theme.titleButtonWidth
        height: Theme.titleBarHeight
        color: area.containsMouse || activeFocus ? Theme.hover : "transparent"
        Behavior on color { ColorAnimation { duration: Theme.titleButtonTransition } }

        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: hint
        Accessible.onPressAction: activated()
        Keys.onReturnPressed: activated()
        Keys.onEnterPressed: activated()
        Keys.onSpacePressed: activated()

        PlainText {
            anchors.centerIn: parent
            font.family: Theme.iconFont
            font.pixelSize: Theme.titleIconSize
            color: Theme.text6
            text: button.icon
        }
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            onClicked: button.activated()
        }
        FocusRing {
            anchors.margins: 1
            radius: 3
        }
        Hint {
            text: button.hint
            visible: area.containsMouse || button.activeFocus
        }
    }

    // A group swallows presses on its padding so that they do not drag.
    component ButtonGroup: MouseArea {
        default property alias buttons: row.data
        width: row.width + 2 * bar.groupPadding
        height: Theme.titleBarHeight
        acceptedButtons: Qt.LeftButton
        Row {
            id: row
            x: bar.groupPadding
            height: parent.height
        }
    }

    ButtonGroup {
        objectName: "titleLeftGroup"
        anchors.left: parent.left

        TitleButton {
            objectName: "titleButton_home"
            hint: "Главная"
            icon: "home"
            onActivated: Store.navigate(Page.Index, null)
        }
    }

    ButtonGroup {
        objectName: "titleRightGroup"
        anchors.right: parent.right

        TitleButton {
            objectName: "titleButton_minimize"
            hint: "Свернуть"
            icon: "minimize"
            onActivated: bar.bridge.minimize()
        }
        TitleButton {
            objectName: "titleButton_maximize"
            hint: "Развернуть"
            icon: "stop"
            onActivated: bar.bridge.toggleMaximize()
        }
        TitleButton {
            objectName: "titleButton_close"
            hint: "Закрыть"
            icon: "close"
            onActivated: bar.bridge.close()
        }
    }
}
