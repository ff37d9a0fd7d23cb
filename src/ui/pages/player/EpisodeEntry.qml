pragma ComponentBehavior: Bound
import QtQuick
import Vokarin.Theme

// One episode of the episode panel: its place, its picture with the upload
// marks, number and season, and "Выбрано" on the current one.
Item {
    id: entry
    objectName: "episodeEntry"

    required property int index
    required property string label
    required property string detail
    required property string picture
    required property int place
    required property var marks
    required property bool marked
    property bool highlighted: false
    property bool hoverable: true
    signal chosen()

    implicitHeight: 74

    Rectangle {
        anchors.fill: parent
        color: "#4a000000"
        visible: entry.marked || area.containsMouse || entry.highlighted
    }
    Rectangle {
        anchors.fill: parent
        anchors.margins: 2
        radius: 4
        color: "transparent"
        border.width: 1
        border.color: "#777777"
        visible: entry.highlighted
    }

    Row {
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        PlainText {
            width: 24
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignRight
            text: entry.place
            color: "#aaaaaa"
            font.family: Theme.menuFont
            font.pixelSize: 13
        }

        Rectangle {
            width: 96
            height: 54
            radius: 6
            color: "#111111"
            clip: true

            Image {
                anchors.fill: parent
                visible: status === Image.Ready
                source: entry.picture
                asynchronous: true
                cache: true
                fillMode: Image.PreserveAspectCrop
                sourceSize.width: 96
                sourceSize.height: 54
            }
            Row {
                x: 4
                y: 4
                spacing: 3
                Repeater {
                    model: entry.marks
                    delegate: UploadMark {
                        required property var modelData
                        objectName: "uploadMark"
                        text: modelData.text
                        colour: modelData.colour
                    }
                }
            }
        }

        Column {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            PlainText {
                objectName: "episodeEntryLabel"
                text: entry.label
                color: "#eeeeee"
                font.family: Theme.menuFont
                font.pixelSize: 14
                font.weight: Font.Medium
            }
            PlainText {
                visible: entry.detail.length > 0
                text: entry.detail
                color: "#aaaaaa"
                font.family: Theme.menuFont
                font.pixelSize: 12
            }
        }
    }

    Chosen {
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        visible: entry.marked
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: entry.hoverable
        cursorShape: Qt.PointingHandCursor
        onClicked: entry.chosen()
    }

    component Chosen: Rectangle {
        objectName: "chosenLabel"
        width: chosenText.implicitWidth + 14
        height: chosenText.implicitHeight + 4
        radius: height / 2
        color: "#eeeeee"
        PlainText {
            id: chosenText
            anchors.centerIn: parent
            text: "Выбрано"
            color: "black"
            font.family: Theme.menuFont
            font.pixelSize: 11
            font.weight: Font.Medium
        }
    }
}
