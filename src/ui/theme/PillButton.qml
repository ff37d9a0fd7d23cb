import QtQuick
import Vokarin.Theme

// The shared button: a pill that grows under the pointer and settles back
// while pressed; every change takes the theme's transition.
Rectangle {
    id: button

    property alias text: label.text
    property alias textColor: label.color
    property int verticalPadding: Theme.buttonPaddingV
    property int horizontalPadding: Theme.buttonPaddingH
    signal clicked()

    implicitWidth: label.implicitWidth + 2 * horizontalPadding
    implicitHeight: label.implicitHeight + 2 * verticalPadding
    radius: height / 2
    color: Theme.light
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
