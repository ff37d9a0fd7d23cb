import QtQuick
import Vokarin.Theme

// A pill of the player's own, over the picture: dark, half transparent,
// darker under the pointer, with white text. A countdown shows as a darker
// fill behind the text that shrinks as the time runs out.
Rectangle {
    id: button

    required property string text
    // This button's decision is the one the countdown carries out.
    required property bool countdown
    // What is left of the countdown, 1 down to 0.
    required property real share
    signal clicked

    width: label.implicitWidth + 30
    height: label.implicitHeight + 20
    radius: height / 2
    color: area.containsMouse ? "#e6000000" : "#99000000"

    Behavior on color { ColorAnimation { duration: Theme.transition } }

    // Shrinks from the whole button to nothing as the countdown runs;
    // its width is the only thing a running countdown redraws.
    Rectangle {
        objectName: "skipCountdownFill"
        visible: button.countdown
        width: button.countdown ? button.width * button.share : 0
        height: parent.height
        radius: button.radius
        color: "#8c000000"
    }

    PlainText {
        id: label
        anchors.centerIn: parent
        text: button.text
        textFormat: Text.PlainText
        color: "white"
        font.family: Theme.textFont
        font.pixelSize: 14
        font.weight: Font.DemiBold
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
