pragma ComponentBehavior: Bound
import QtQuick
import Vokarin.Bridge
import Vokarin.Theme

// The window's own title bar: its surface moves the window, a double-click
// toggles maximise, and the buttons act alone.
Rectangle {
    id: bar
    objectName: "titleBar"

    required property HostBridge bridge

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

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 10
        height: parent.height

        Repeater {
            model: [
                { name: "minimize", icon: "minimize" },
                { name: "maximize", icon: "stop" },
                { name: "close", icon: "close" }
            ]
            delegate: Rectangle {
                id: button
                required property var modelData
                objectName: "titleButton_" + modelData.name
                width: Theme.titleButtonWidth
                height: Theme.titleBarHeight
                color: area.containsMouse ? Theme.hover : "transparent"
                Behavior on color { ColorAnimation { duration: Theme.titleButtonTransition } }

                Text {
                    anchors.centerIn: parent
                    font.family: Theme.iconFont
                    font.pixelSize: Theme.titleIconSize
                    color: Theme.text6
                    text: button.modelData.icon
                }
                MouseArea {
                    id: area
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: {
                        if (button.modelData.name === "minimize")
                            bar.bridge.minimize()
                        else if (button.modelData.name === "maximize")
                            bar.bridge.toggleMaximize()
                        else
                            bar.bridge.close()
                    }
                }
            }
        }
    }
}
