import QtQuick
import Vokarin.Theme

// The player's notice: a white pill at the top centre that slides up out of
// view when there is nothing to say. It never catches the pointer.
Item {
    id: box
    objectName: "playerMessage"

    property string text
    readonly property bool shown: text.length > 0
    // The last text stays while the pill slides away.
    property string drawn

    onTextChanged: if (text.length > 0) drawn = text

    width: pill.width
    height: pill.height
    opacity: shown ? 1 : 0
    transform: Translate {
        y: box.shown ? 0 : -(box.y + box.height)
        Behavior on y { NumberAnimation { duration: 500 } }
    }
    enabled: false

    Behavior on opacity { NumberAnimation { duration: 500 } }

    Rectangle {
        id: pill
        width: label.implicitWidth + 40
        height: label.implicitHeight + 20
        radius: height / 2
        color: "white"

        PlainText {
            id: label
            anchors.centerIn: parent
            text: box.drawn
            color: "black"
            font.family: Theme.textFont
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
    }
}
