import QtQuick
import QtQuick.Controls.Basic
import Vokarin.Theme

// A labelled one-line input of the login forms.
Column {
    id: field

    property alias label: caption.text
    property alias placeholder: input.placeholderText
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
    TextField {
        id: input
        width: field.width
        text: field.value
        onTextEdited: field.edited(text)
        topPadding: 15
        bottomPadding: 15
        leftPadding: 25
        rightPadding: 25
        font.family: Theme.textFont
        font.pixelSize: 14
        color: Theme.light
        placeholderTextColor: Theme.text6
        selectionColor: Theme.text8
        selectedTextColor: Theme.light
        background: Rectangle {
            radius: height / 2
            color: "transparent"
            border.width: 1
            border.color: input.activeFocus ? Theme.text6 : "#3f3f3f"
        }
    }
}
