import QtQuick
import Vokarin.Theme
import Vokarin.Pages.Player

// The volume button and its slider, which opens to 70 px while the pointer
// is over either.
Row {
    id: volume
    objectName: "volumeControl"

    required property PlayerController controller
    readonly property real level: controller.engine.volume
    readonly property real pointer: Math.max(0, Math.min(70, area.mouseX))
    property bool held: false
    readonly property bool open: hover.hovered || held

    spacing: 4

    HoverHandler {
        id: hover
        enabled: !volume.controller.pointerHidden
    }

    PlayerButton {
        objectName: "volumeButton"
        glyph: volume.level === 0 ? "no_sound" : "volume_up"
        hint: volume.level === 0 ? "Включить звук" : "Выключить звук"
        pointerHidden: volume.controller.pointerHidden
        onActivated: volume.controller.toggleMute()
    }

    Item {
        id: slider
        objectName: "volumeSlider"
        width: volume.open ? 70 : 0
        height: 43
        clip: true
        Behavior on width { NumberAnimation { duration: 300 } }
        // The volume keys (up and down) work anywhere on the screen; the
        // slider only tells screen readers where the volume stands.
        Accessible.role: Accessible.Slider
        Accessible.name: "Громкость"
        Accessible.description: Math.round(volume.level) + " %"

        Rectangle {
            id: track
            anchors.verticalCenter: parent.verticalCenter
            width: 70
            height: 4
            radius: 2
            color: "#4dffffff"

            Rectangle {
                visible: area.containsMouse
                height: parent.height
                radius: 2
                width: volume.pointer
                color: "#99ffffff"
            }
            Rectangle {
                id: level
                height: parent.height
                radius: 2
                width: parent.width * volume.level / 100
                color: "#e6ffffff"
            }
            Rectangle {
                width: 12
                height: 12
                radius: 6
                color: Theme.lightAlt
                x: Math.min(track.width - width, Math.max(0, level.width - width / 2))
                anchors.verticalCenter: parent.verticalCenter
            }
        }

        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: !volume.controller.pointerHidden
            cursorShape: volume.controller.pointerHidden ? Qt.BlankCursor : Qt.PointingHandCursor
            onPositionChanged: {
                if (volume.held)
                    volume.controller.setVolumeFraction(volume.pointer / 70);
            }
            onPressed: volume.held = true
            onReleased: volume.held = false
            onExited: volume.held = false
            onClicked: mouse => volume.controller.setVolumeFraction(Math.max(0, Math.min(70, mouse.x)) / 70)
        }
    }
}
