import QtQuick
import Vokarin.Theme

// The interface's text: drawn exactly as it is written. A bare Text guesses
// markup from a line that starts like HTML and then draws tags as styles and
// fetches the pictures an <img> names; names, titles and presence lines come
// from the service, providers and other users, so no text guesses.
// tools/check-plain-text keeps bare Text and Label out of the interface.
Text {
    textFormat: Text.PlainText
    font.family: Theme.textFont
    color: Theme.text
}
