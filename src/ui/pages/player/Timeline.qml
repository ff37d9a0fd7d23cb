pragma ComponentBehavior: Bound
import QtQuick
import Vokarin.Theme
import Vokarin.Pages.Player

// The 4 px bar under the controls: played, buffered, the pointer's place with
// its label, and one highlight per skippable moment. A click seeks; a held
// button seeks as the pointer moves.
Item {
    id: timeline
    objectName: "timeline"

    required property PlayerController controller
    // The pointer's distance from the left edge while it is over the bar.
    readonly property real pointer: Math.max(0, Math.min(width, area.mouseX))
    property bool held: false
    readonly property bool hovered: area.containsMouse

    implicitHeight: 16

    // Tab stops here; the arrow keys seek anywhere on the screen.
    activeFocusOnTab: true
    Accessible.role: Accessible.Slider
    Accessible.name: "Перемотка"
    Accessible.description: timeline.controller.timeText

    FocusRing {
        radius: 4
    }

    Rectangle {
        id: bar
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: 4
        radius: 2
        color: "#4dffffff"

        Rectangle {
            objectName: "bufferedPart"
            height: parent.height
            radius: 2
            width: parent.width * timeline.controller.bufferedFraction
            color: "#80ffffff"
        }

        Repeater {
            model: timeline.controller.skipRanges
            delegate: Rectangle {
                required property var modelData
                x: bar.width * modelData.from
                width: bar.width * (modelData.to - modelData.from)
                height: bar.height
                color: Theme.skipMoment
            }
        }

        Rectangle {
            objectName: "pointerPart"
            visible: timeline.hovered
            height: parent.height
            radius: 2
            width: timeline.pointer
            color: "#99ffffff"
        }

        Rectangle {
            id: played
            objectName: "playedPart"
            height: parent.height
            radius: 2
            width: parent.width * timeline.controller.playedFraction
            color: "#e6ffffff"
        }

        Rectangle {
            objectName: "knob"
            width: 12
            height: 12
            radius: 6
            color: Theme.lightAlt
            x: played.width - width / 2
            anchors.verticalCenter: parent.verticalCenter
            scale: timeline.hovered ? 1.3 : 1
            Behavior on scale { NumberAnimation { duration: 200 } }
        }
    }

    Rectangle {
        objectName: "timelineLabel"
        visible: timeline.hovered
        width: labelText.implicitWidth + 16
        height: labelText.implicitHeight + 8
        radius: height / 2
        color: "#cc000000"
        x: Math.max(0, Math.min(timeline.width - width, timeline.pointer - width / 2))
        y: -height - 8

        PlainText {
            id: labelText
            anchors.centerIn: parent
            text: timeline.hovered ? timeline.controller.timelineLabel(timeline.pointer / Math.max(1, timeline.width)) : ""
            color: "white"
            font.family: Theme.textFont
            font.pixelSize: 12
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: !timeline.controller.pointerHidden
        cursorShape: timeline.controller.pointerHidden ? Qt.BlankCursor : Qt.PointingHandCursor
        onPositionChanged: {
            if (timeline.held)
                timeline.controller.seekToFraction(timeline.pointer / width);
        }
        onPressed: timeline.held = true
        onReleased: timeline.held = false
        onExited: timeline.held = false
        onClicked: mouse => timeline.controller.seekToFraction(Math.max(0, Math.min(width, mouse.x)) / width)
    }
}
