import QtQuick
import QtQuick.Templates as T

// The popup of a Hint, made the first time that hint shows: where the hint
// stands, with its text, while it is to show.
T.ToolTip {
    id: popup

    /// The hint this popup shows.
    property Item hint: null

    parent: hint ? hint.parent : null
    x: hint ? hint.x : 0
    y: hint ? hint.y : 0
    text: hint ? hint.text : ""
    visible: hint !== null && hint.visible
    margins: 6
    delay: 500
    padding: 5
    leftPadding: 9
    rightPadding: 9
    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    closePolicy: T.Popup.NoAutoClose

    contentItem: PlainText {
        text: popup.text
        font.family: Theme.textFont
        font.pixelSize: 12
        color: Theme.text2
    }
    background: Rectangle {
        color: "#f2111111"
        radius: 6
        border.width: 1
        border.color: Theme.hover
    }
    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 120 } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 100 } }
}
