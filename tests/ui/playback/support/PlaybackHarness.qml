pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import Vokarin.Playback

// The smallest screen that plays with the engine: the video filling a
// window, and picture-in-picture for it.
Window {
    id: root
    objectName: "harness"
    required property PlaybackEngine engine

    width: 854
    height: 480
    visible: true
    color: "black"
    title: "playback harness"

    Item {
        objectName: "videoHome"
        anchors.fill: parent

        MpvItem {
            id: video
            objectName: "video"
            anchors.fill: parent
        }
    }

    Binding {
        target: root.engine
        property: "player"
        value: video.player
    }

    PipWindow {
        id: pipWindow
    }

    PictureInPicture {
        objectName: "pip"
        video: video
        window: pipWindow
    }
}
