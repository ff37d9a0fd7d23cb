pragma ComponentBehavior: Bound
import QtQuick
import Vokarin.Pages.Player

// The next episode, offered over the last picture of this one where the skip
// buttons stand (above them when they show too): it starts by itself once
// the countdown has run out, or at once on a click or Enter.
Item {
    id: offer

    required property PlayerController controller
    // Room kept under the offer for the skip buttons.
    property real lift: 0

    SkipButton {
        id: button
        objectName: "nextEpisodeOffer"
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 160 + offer.lift
        visible: offer.controller.nextOffered
        text: "Следующая серия"
        countdown: true
        share: 1
        onClicked: offer.controller.playNextEpisode()

        // Runs only while the offer shows: each showing counts down anew.
        NumberAnimation on share {
            running: button.visible
            from: 1
            to: 0
            duration: offer.controller.nextOfferDuration
        }
    }
}
