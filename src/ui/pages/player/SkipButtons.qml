pragma ComponentBehavior: Bound
import QtQuick
import Vokarin.Theme
import Vokarin.Pages.Player

// "Смотреть заставку" and "Пропустить" for the moment the video is near.
Item {
    id: skipButtons

    required property SkipModule module
    // The controls' shown fade counter, clamped: above 0 the buttons stand
    // over the controls and take clicks.
    required property real controlsOpacity

    readonly property bool controlsShown: controlsOpacity > 0

    Row {
        id: buttons
        objectName: "skipButtonRow"
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.bottom: parent.bottom
        anchors.bottomMargin: skipButtons.controlsShown ? 160 : 50
        spacing: 10
        visible: skipButtons.module.offered
        opacity: skipButtons.controlsShown ? 1 : 0.5
        // Under the faded controls a click goes to the video, not to them.
        enabled: skipButtons.controlsShown

        Behavior on anchors.bottomMargin { NumberAnimation { duration: 100 } }

        SkipButton {
            objectName: "skipWatchButton"
            text: "Смотреть заставку"
            countdown: skipButtons.module.automaticDecision === "no_skip"
            share: skipButtons.module.countdownShare
            onClicked: skipButtons.module.watch()
        }
        SkipButton {
            objectName: "skipSkipButton"
            text: "Пропустить"
            countdown: skipButtons.module.automaticDecision === "skip"
            share: skipButtons.module.countdownShare
            onClicked: skipButtons.module.skip()
        }
    }

    component SkipButton: Rectangle {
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

        Text {
            id: label
            anchors.centerIn: parent
            text: button.text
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
}
