pragma ComponentBehavior: Bound
import QtQuick
import Vokarin.Theme

// One entry of the menu's own pages: "Назад", the links between pages, a
// speed, or a source with its tags as chips.
Item {
    id: entry
    objectName: "menuEntry"

    required property int index
    required property string kind
    required property string label
    required property string glyph
    required property var tags
    required property bool marked
    // The keyboard is on it.
    property bool highlighted: false
    property bool hoverable: true
    signal chosen()

    implicitHeight: content.implicitHeight + 20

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
        id: content
        x: 35
        y: 10
        width: parent.width - 70
        spacing: 6

        Row {
            spacing: 10
            PlainText {
                visible: entry.glyph.length > 0
                anchors.verticalCenter: parent.verticalCenter
                text: entry.glyph
                color: "#eeeeee"
                font.family: Theme.iconFont
                font.pixelSize: Theme.iconSize
            }
            PlainText {
                objectName: "menuEntryLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: entry.label
                color: "#eeeeee"
                font.family: Theme.menuFont
                font.pixelSize: 14
            }
        }
        Flow {
            visible: entry.tags.length > 0
            width: parent.width
            spacing: 4
            Repeater {
                model: entry.tags
                delegate: Rectangle {
                    required property string modelData
                    width: tagText.implicitWidth + 12
                    height: tagText.implicitHeight + 4
                    radius: 4
                    color: "#26ffffff"
                    PlainText {
                        id: tagText
                        anchors.centerIn: parent
                        text: parent.modelData
                        color: "#cccccc"
                        font.family: Theme.menuFont
                        font.pixelSize: 10
                    }
                }
            }
        }
    }

    // The current speed or source.
    PlainText {
        anchors.right: parent.right
        anchors.rightMargin: 10
        y: 10
        visible: entry.marked
        text: "check"
        color: "#eeeeee"
        font.family: Theme.iconFont
        font.pixelSize: Theme.iconSize
    }

    // "Назад" heads the page: a thin line sets it apart.
    Rectangle {
        visible: entry.kind === "back"
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: "#333333"
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: entry.hoverable
        cursorShape: Qt.PointingHandCursor
        onClicked: entry.chosen()
    }
}
