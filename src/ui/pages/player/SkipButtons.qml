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
}
