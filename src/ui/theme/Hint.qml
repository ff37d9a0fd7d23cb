import QtQuick
import QtQuick.Templates as T

// The short hint of an icon-only button: under it (above it with `above`),
// shown while the pointer rests on the button or while it has the keyboard
// focus. Never takes the focus or the pointer.
T.ToolTip {
    id: hint
    objectName: "hint"

    property bool above: false

    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: above ? -height - 6 : (parent ? parent.height + 6 : 0)
    margins: 6
    delay: 500
    padding: 5
    leftPadding: 9
    rightPadding: 9
    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    closePolicy: T.Popup.NoAutoClose

    contentItem: PlainText {
        text: hint.text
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
