import QtQuick
import Vokarin.Theme

// A "4K" or "1080p" mark over an episode's picture or beside a translation's
// title. It pops in when it appears: the upload list arrives after the panel
// has opened.
Rectangle {
    id: mark

    property string text
    property color colour

    implicitWidth: label.implicitWidth + 10
    implicitHeight: label.implicitHeight + 4
    radius: 4
    color: mark.colour
    scale: 0
    opacity: 0

    PlainText {
        id: label
        anchors.centerIn: parent
        text: mark.text
        color: "white"
        font.family: Theme.menuFont
        font.pixelSize: 10
        font.weight: Font.Bold
    }

    SequentialAnimation {
        running: true
        ParallelAnimation {
            NumberAnimation { target: mark; property: "scale"; from: 0; to: 1.05; duration: 180 }
            NumberAnimation { target: mark; property: "opacity"; from: 0; to: 1; duration: 200 }
        }
        NumberAnimation { target: mark; property: "scale"; to: 1; duration: 20 }
    }
}
