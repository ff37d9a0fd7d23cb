import QtQuick
import Vokarin.Theme

// An item's title with the query's occurrences marked. A mark enters by
// growing its padding from 0 to 3 px in the first tenth of 0.5 s.
Flow {
    id: title

    /// [{text, marked}] pieces, in order.
    required property var pieces
    /// Off for a moment after each change of the query: the marks enter anew.
    required property bool marksShown

    spacing: 0

    Repeater {
        model: title.pieces
        delegate: Item {
            id: piece
            required property var modelData
            readonly property bool marked: modelData.marked && title.marksShown
            property real padding: 0

            // The padding widens the piece; upwards and downwards the mark
            // grows around the line without moving it.
            width: label.implicitWidth + 2 * padding
            height: label.implicitHeight

            Rectangle {
                y: -piece.padding
                width: parent.width
                height: parent.height + 2 * piece.padding
                radius: 11
                visible: piece.marked
                color: Theme.searchMark
            }

            PlainText {
                id: label
                x: piece.padding
                text: piece.modelData.text
                color: Theme.text
                font.family: Theme.textFont
                font.pixelSize: 18
                font.weight: Font.DemiBold
            }

            onMarkedChanged: {
                piece.padding = 0;
                if (marked)
                    entrance.restart();
            }
            Component.onCompleted: if (marked) entrance.restart()

            SequentialAnimation {
                id: entrance
                NumberAnimation {
                    target: piece
                    property: "padding"
                    to: 3
                    duration: 50
                    easing.type: Easing.InOutQuad
                }
                PauseAnimation { duration: 450 }
            }
        }
    }
}
