import QtQuick
import Vokarin.Theme

// A pill button of the login screen: grows under the pointer and settles
// back while pressed.
Rectangle {
    id: button

    property alias text: label.text
    /// The sign-in action of a form: the accent colour and a taller pill.
    property bool primary: false
    signal clicked()

    implicitWidth: label.implicitWidth + 32
    implicitHeight: label.implicitHeight + (primary ? 26 : 20)
    radius: height / 2
    color: primary ? Theme.accent : Theme.light
    scale: area.pressed ? 1 : (area.containsMouse ? Theme.buttonHoverScale : 1)
    Behavior on scale { NumberAnimation { duration: Theme.transition } }

    Text {
        id: label
        anchors.centerIn: parent
        font.family: Theme.textFont
        font.pixelSize: 14
        font.weight: Font.DemiBold
        color: Theme.black
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
