import QtQuick
import Vokarin.Theme

// A labelled one-line input of the login forms. A TextInput in a drawn box
// rather than Qt Quick Controls' TextField: the login screen is the first
// screen of every new profile and part of the window every start compiles,
// and the Controls (their templates and style, some 4 MB of libraries and
// their types) loaded for these fields alone.
Column {
    id: field

    property alias label: caption.text
    property alias placeholder: placeholderText.text
    property alias echoMode: input.echoMode
    property alias inputMethodHints: input.inputMethodHints
    property alias input: input
    /// The value shown; edits come back through `edited`.
    property string value
    signal edited(string text)

    spacing: 9

    PlainText {
        id: caption
        font.family: Theme.textFont
        font.pixelSize: 14
        font.weight: Font.Medium
        color: Theme.text
    }
    Rectangle {
        id: box
        readonly property int padding: 25
        width: field.width
        height: input.implicitHeight + 30
        radius: height / 2
        color: "transparent"
        border.width: 1
        border.color: input.activeFocus ? Theme.text6 : "#3f3f3f"

        // The whole box takes the pointer, as a text field does, not only
        // the line of text.
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.IBeamCursor
            onPressed: input.forceActiveFocus(Qt.MouseFocusReason)
        }
        PlainText {
            id: placeholderText
            x: box.padding
            width: input.width
            anchors.verticalCenter: parent.verticalCenter
            visible: input.length === 0 && input.preeditText === ""
            elide: Text.ElideRight
            font: input.font
            color: Theme.text6
        }
        TextInput {
            id: input
            x: box.padding
            width: box.width - 2 * box.padding
            anchors.verticalCenter: parent.verticalCenter
            clip: true
            activeFocusOnTab: true
            selectByMouse: true
            text: field.value
            onTextEdited: field.edited(text)
            font.family: Theme.textFont
            font.pixelSize: 14
            color: Theme.light
            selectionColor: Theme.text8
            selectedTextColor: Theme.light
            Accessible.name: field.label
        }
    }
}
