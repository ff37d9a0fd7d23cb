pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import Vokarin.Theme
import Vokarin.Playback
import Vokarin.Pages.Player

// The page "player": the video on the window's black, the loader, the
// fading controls, room for the skip buttons and the settings menu, and the
// player's notice in front of everything.
Item {
    id: page
    objectName: "playerPage"

    required property PlayerController controller
    readonly property PlaybackEngine engine: controller.engine
    // Narrow windows: the time chip moves above the buttons at 463 px, the
    // optional bottom row goes at 350 px.
    readonly property bool narrow: width <= 463
    readonly property bool tiny: width <= 350
    // The window whose keys and pointer drive the screen.
    readonly property Window shownIn: Window.window

    onShownInChanged: page.controller.watchWindow(page.shownIn)
    Component.onCompleted: {
        page.controller.watchWindow(page.shownIn);
        page.controller.show();
    }

    MpvItem {
        id: video
        objectName: "video"
        anchors.fill: parent
    }

    Binding {
        target: page.engine
        property: "player"
        value: video.player
    }

    PipWindow {
        id: pipWindow
        onPlayToggled: page.controller.togglePlay()
        onLeaveRequested: pip.leave()
    }

    PictureInPicture {
        id: pip
        objectName: "pip"
        video: video
        window: pipWindow
    }

    LoaderRing {
        objectName: "playerLoader"
        anchors.centerIn: parent
        size: 23
        color: "#eee"
        visible: page.controller.loading
    }

    Item {
        id: controls
        objectName: "playerControls"
        anchors.fill: parent
        z: 1
        // Fully faded controls are skipped when drawing but still answer.
        opacity: page.controller.controlsOpacity

        MouseArea {
            objectName: "playArea"
            anchors.fill: parent
            cursorShape: page.controller.pointerHidden ? Qt.BlankCursor : Qt.ArrowCursor
            onClicked: page.controller.pictureClicked()
        }

        Row {
            objectName: "centreButtons"
            anchors.centerIn: parent
            spacing: 30
            visible: page.controller.centreButtons

            PlayerButton {
                objectName: "backButton"
                hint: "Назад на 10 секунд"
                anchors.verticalCenter: parent.verticalCenter
                size: 45
                glyph: "replay_10"
                fill: "#26333333"
                pointerHidden: page.controller.pointerHidden
                onActivated: page.controller.seekBy(-10)
            }
            PlayerButton {
                objectName: "playButton"
                hint: page.controller.paused ? "Воспроизвести" : "Пауза"
                anchors.verticalCenter: parent.verticalCenter
                size: 55
                glyphSize: 34
                glyph: page.controller.paused ? "play_arrow" : "pause"
                fill: "#26333333"
                pointerHidden: page.controller.pointerHidden
                onActivated: page.controller.togglePlay()
            }
            PlayerButton {
                objectName: "forwardButton"
                hint: "Вперёд на 10 секунд"
                anchors.verticalCenter: parent.verticalCenter
                size: 45
                glyph: "forward_10"
                fill: "#26333333"
                pointerHidden: page.controller.pointerHidden
                onActivated: page.controller.seekBy(10)
            }
        }

        // The footer's shade: 100 px from #080808 up to nothing.
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 100
            gradient: Gradient {
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1; color: "#080808" }
            }
        }

        Column {
            id: footer
            objectName: "playerFooter"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            anchors.bottomMargin: 22
            spacing: 2

            Item {
                width: parent.width
                height: page.narrow ? timeChip.height + 6 : 0
                visible: page.narrow
            }

            Item {
                width: parent.width
                height: 43

                VolumeControl {
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    controller: page.controller
                }

                Rectangle {
                    id: timeChip
                    objectName: "timeChip"
                    x: (parent.width - width) / 2
                    y: page.narrow ? -height - 6 : (parent.height - height) / 2
                    width: timeText.implicitWidth + 20
                    height: timeText.implicitHeight + 10
                    radius: height / 2
                    color: "#26585858"

                    PlainText {
                        id: timeText
                        objectName: "timeText"
                        anchors.centerIn: parent
                        text: page.controller.timeText
                        color: Theme.text3
                        font.family: Theme.textFont
                        font.pixelSize: 12
                    }
                }

                Row {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter

                    PlayerButton {
                        objectName: "settingsButton"
                        hint: "Настройки"
                        glyph: "settings"
                        pointerHidden: page.controller.pointerHidden
                        onActivated: page.controller.toggleMenu("menu")

                        Rectangle {
                            objectName: "qualityBadge"
                            visible: page.controller.qualityBadge.length > 0
                            anchors.right: parent.right
                            anchors.top: parent.top
                            anchors.topMargin: 4
                            width: badge.implicitWidth + 6
                            height: badge.implicitHeight + 2
                            radius: 3
                            color: "#e50914"
                            PlainText {
                                id: badge
                                anchors.centerIn: parent
                                text: page.controller.qualityBadge
                                color: "white"
                                font.family: Theme.textFont
                                font.pixelSize: 8
                                font.weight: Font.Bold
                            }
                        }
                    }
                    PlayerButton {
                        objectName: "pipButton"
                        hint: "Картинка в картинке"
                        glyph: "picture_in_picture"
                        pointerHidden: page.controller.pointerHidden
                        onActivated: pip.toggle()
                    }
                    PlayerButton {
                        objectName: "fullscreenButton"
                        hint: "Полноэкранный режим"
                        glyph: "fullscreen"
                        pointerHidden: page.controller.pointerHidden
                        onActivated: page.controller.toggleFullscreen()
                    }
                }
            }

            Timeline {
                width: parent.width
                controller: page.controller
            }

            Item {
                objectName: "bottomRow"
                width: parent.width
                height: 40
                visible: !page.tiny

                Row {
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6

                    FooterButton {
                        objectName: "episodesButton"
                        glyph: "horizontal_split"
                        label: "Сезоны и серии"
                        onActivated: page.controller.toggleMenu("episodes")
                    }
                    FooterButton {
                        objectName: "translationsButton"
                        glyph: "language_japanese_kana"
                        label: "Озвучки"
                        onActivated: page.controller.toggleMenu("translations")
                    }
                }

                FooterButton {
                    objectName: "nextEpisodeButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: page.controller.hasNextEpisode ? "skip_next" : ""
                    label: page.controller.nextEpisodeText
                    onActivated: page.controller.playNextEpisode()
                }
            }
        }
    }

    // The skip buttons stand here: over the controls while they show,
    // under them once they have faded.
    SkipButtons {
        id: skipButtons
        objectName: "skipButtons"
        anchors.fill: parent
        z: page.controller.controlsOpacity > 0 ? 2 : 0.5
        module: page.controller.skips
        controlsOpacity: page.controller.controlsOpacity
    }

    NextEpisodeOffer {
        anchors.fill: parent
        z: 2
        controller: page.controller
        lift: page.controller.skips.offered ? 50 : 0
    }

    // The settings menu's place: while a page of it is open, a click beside
    // it closes it.
    MouseArea {
        objectName: "menuClosingLayer"
        anchors.fill: parent
        z: 3
        visible: page.controller.settingsMenuState.length > 0
        onClicked: page.controller.settingsMenuState = ""
    }

    SettingsMenu {
        objectName: "settingsMenu"
        anchors.fill: parent
        z: 4
        visible: page.controller.settingsMenuState.length > 0
        controller: page.controller
    }

    PlayerMessage {
        anchors.horizontalCenter: parent.horizontalCenter
        y: 50
        z: 10
        text: page.controller.message
    }

    component FooterButton: Item {
        id: footerButton
        property string glyph
        property string label
        signal activated()

        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: footerButton.label
        Accessible.onPressAction: footerButton.activated()
        Keys.onReleased: event => {
            if (!event.isAutoRepeat && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)) {
                event.accepted = true;
                footerButton.activated();
            }
        }
        FocusRing {}

        implicitWidth: content.implicitWidth + 24
        implicitHeight: 34

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: footerArea.containsMouse ? "#59333333" : "transparent"
            Behavior on color { ColorAnimation { duration: 200 } }
        }
        Row {
            id: content
            anchors.centerIn: parent
            spacing: 6
            PlainText {
                visible: footerButton.glyph.length > 0
                anchors.verticalCenter: parent.verticalCenter
                text: footerButton.glyph
                color: "#ececec"
                font.family: Theme.iconFont
                font.pixelSize: 20
            }
            PlainText {
                anchors.verticalCenter: parent.verticalCenter
                text: footerButton.label
                color: "#ececec"
                font.family: Theme.textFont
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
        }
        MouseArea {
            id: footerArea
            anchors.fill: parent
            hoverEnabled: !page.controller.pointerHidden
            cursorShape: page.controller.pointerHidden ? Qt.BlankCursor : Qt.PointingHandCursor
            onClicked: footerButton.activated()
        }
    }
}
