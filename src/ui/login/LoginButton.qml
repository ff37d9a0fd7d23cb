import QtQuick
import Vokarin.Theme

// A pill button of the login screen; the sign-in action of a form is the
// accent colour and a taller pill.
PillButton {
    property bool primary: false

    verticalPadding: primary ? 13 : 10
    color: primary ? Theme.accent : Theme.light
}
