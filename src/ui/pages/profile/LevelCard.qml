import QtQuick
import Qt5Compat.GraphicalEffects
import Vokarin.Theme

// A card under the profile: a dark-to-teal tile with its word as a large
// faint watermark, an empty upper row and below it the label and the value.
Item {
    id: card

    property string label
    property string value

    implicitWidth: 300
    implicitHeight: 200
    scale: area.pressed ? 0.95 : 1
    Behavior on scale { NumberAnimation { duration: Theme.transition } }

    // Rounded by the mask where there are masks; Qt Quick's software
    // renderer has none: there a rounded copy of the tile is drawn.
    readonly property bool masked: GraphicsInfo.api !== GraphicsInfo.Software

    // Drawn by the mask or, with no masks, copied: never itself.
    Item {
        id: tile
        anchors.fill: parent
        visible: !card.masked
        opacity: 0
        clip: true

        // A gradient line at 141°, as long as the tile's extent along it: a
        // top-to-bottom gradient turned by 141° - 180°, wide enough to cover
        // the tile at that angle.
        Rectangle {
            readonly property real angle: 141 * Math.PI / 180
            readonly property real half: (Math.abs(tile.width * Math.sin(angle))
                                          + Math.abs(tile.height * Math.cos(angle))) / 2
            width: Math.hypot(tile.width, tile.height)
            height: 2 * half
            anchors.centerIn: parent
            rotation: 141 - 180
            antialiasing: true
            gradient: Gradient {
                GradientStop { position: 0; color: "#111111" }
                GradientStop { position: 1; color: "#0a5751" }
            }
        }
        PlainText {
            objectName: "levelWatermark"
            anchors.centerIn: parent
            text: card.label
            opacity: 0.1
            color: Theme.light
            font.family: Theme.textFont
            font.pixelSize: 90
            font.weight: Font.DemiBold
        }
    }
    // Qt Quick's software renderer: the tile's rounded copy.
    PaintedCopy {
        anchors.fill: parent
        visible: !card.masked
        source: tile
        revision: card.label
        radius: 16
    }
    OpacityMask {
        anchors.fill: parent
        visible: card.masked
        source: tile
        maskSource: Rectangle {
            width: card.width
            height: card.height
            radius: 16
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: 16
        color: "transparent"
        border.width: 3
        border.color: Theme.light
        visible: area.containsMouse
    }

    // The lower half: the label at the left, the value at the right.
    Item {
        x: 20
        y: parent.height / 2
        width: parent.width - 40
        height: parent.height / 2
        PlainText {
            objectName: "levelLabel"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: card.label
            color: "#bbbbbb"
            font.family: Theme.textFont
            font.pixelSize: 16
        }
        PlainText {
            objectName: "levelValue"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: card.value
            color: Theme.light
            font.family: Theme.textFont
            font.pixelSize: 42
            font.weight: Font.DemiBold
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
    }
}
