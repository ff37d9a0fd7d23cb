pragma ComponentBehavior: Bound
import QtQuick
import Vokarin.Theme

// One translation of the translation panel: its title with the upload marks,
// subtitles or voice-over, and "Выбрано" on the current one.
Item {
    id: entry
    objectName: "translationEntry"

    required property int index
    required property string label
    required property string detail
    required property var marks
    required property bool marked
    property bool highlighted: false
    property bool hoverable: true
    signal chosen()

    implicitHeight: texts.implicitHeight + 20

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

    Column {
        id: texts
        x: 20
        y: 10
        width: parent.width - 40 - (chosen.visible ? chosen.width + 10 : 0)
        spacing: 3

        Row {
            spacing: 8
            PlainText {
                objectName: "translationEntryLabel"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, texts.width - marksRow.width - 8)
                elide: Text.ElideRight
                text: entry.label
                color: "#eeeeee"
                font.family: Theme.menuFont
                font.pixelSize: 14
                font.weight: Font.Medium
            }
            Row {
                id: marksRow
                anchors.verticalCenter: parent.verticalCenter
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
        PlainText {
            objectName: "translationEntryKind"
            text: entry.detail
            color: "#aaaaaa"
            font.family: Theme.menuFont
            font.pixelSize: 12
        }
    }

    Rectangle {
        id: chosen
        objectName: "chosenLabel"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        visible: entry.marked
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

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: entry.hoverable
        cursorShape: Qt.PointingHandCursor
        onClicked: entry.chosen()
    }
}
