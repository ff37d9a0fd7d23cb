import QtQuick
import QtQuick.Dialogs
import Vokarin.Pages
import Vokarin.Pages.Profile
import Vokarin.Theme

// The page "profile": banner, avatar, name, what the user is doing and the
// level; the friend-state button on anyone else's profile, the banner and
// avatar uploads on the own one.
Item {
    id: page
    objectName: "profilePage"

    required property ProfileController controller

    Component.onCompleted: page.controller.show()

    LoaderRing {
        objectName: "profileLoader"
        x: Theme.pagePadding
        y: Theme.pagePadding
        visible: !page.controller.hasUser
    }

    FollowFocus {
        flickable: flick
    }

    Flickable {
        id: flick
        anchors.fill: parent
        visible: page.controller.hasUser
        contentWidth: width
        contentHeight: content.height + 2 * Theme.pagePadding
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Item {
            id: content
            x: Theme.pagePadding
            y: Theme.pagePadding
            width: parent.width - 2 * Theme.pagePadding
            height: cards.y + cards.height

            Rectangle {
                id: banner
                objectName: "profileBanner"
                width: parent.width
                height: Math.min(width / 4, page.Window.height * 0.35)
                radius: 20
                color: Theme.field
                RoundedPicture {
                    objectName: "bannerPicture"
                    anchors.fill: parent
                    radius: 20
                    source: page.controller.banner
                }
                PictureChanger {
                    objectName: "bannerChanger"
                    name: "Сменить баннер"
                    anchors.fill: parent
                    radius: 20
                    visible: page.controller.own
                    onChosen: bannerDialog.open()
                }
            }

            // Pulled up over the banner's lower edge.
            Item {
                id: avatarBlock
                x: 50
                y: banner.height - 50
                width: parent.width - 50
                height: Math.max(avatarRing.height, side.y + side.height)

                Rectangle {
                    id: avatarRing
                    objectName: "profileAvatar"
                    width: 166
                    height: 166
                    radius: width / 2
                    color: "#222222"
                    RoundedPicture {
                        objectName: "avatarPicture"
                        anchors.fill: parent
                        anchors.margins: 8
                        radius: width / 2
                        source: page.controller.avatar
                    }
                    PictureChanger {
                        objectName: "avatarChanger"
                        name: "Сменить аватар"
                        anchors.fill: parent
                        anchors.margins: 8
                        radius: width / 2
                        visible: page.controller.own
                        onChosen: avatarDialog.open()
                    }
                }

                Column {
                    id: side
                    anchors.left: avatarRing.right
                    anchors.leftMargin: 20
                    anchors.right: parent.right
                    // Below the banner: the name stays on the page's background.
                    y: 50 + 10
                    spacing: 8

                    Row {
                        spacing: 12
                        Row {
                            anchors.verticalCenter: parent.verticalCenter
                            PlainText {
                                id: atSign
                                text: "@"
                                color: Theme.text5
                                font.family: Theme.textFont
                                font.pixelSize: 24
                                font.weight: Font.DemiBold
                            }
                            PlainText {
                                objectName: "profileUsername"
                                // A long name is cut; the hint stays beside it.
                                width: Math.min(implicitWidth, side.width - atSign.width
                                                - (ownHint.visible ? ownHint.width + 12 : 0))
                                elide: Text.ElideRight
                                text: page.controller.username
                                color: Theme.text
                                font.family: Theme.textFont
                                font.pixelSize: 24
                                font.weight: Font.DemiBold
                            }
                        }
                        Rectangle {
                            id: ownHint
                            objectName: "ownNameHint"
                            visible: page.controller.own
                            anchors.verticalCenter: parent.verticalCenter
                            width: hintRow.implicitWidth + 20
                            height: hintRow.implicitHeight + 8
                            radius: height / 2
                            color: "#14ffffff"
                            Row {
                                id: hintRow
                                anchors.centerIn: parent
                                spacing: 4
                                PlainText {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "arrow_left_alt"
                                    font.family: Theme.iconFont
                                    font.pixelSize: 16
                                    color: Theme.text6
                                }
                                PlainText {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "это ваше имя пользователя"
                                    color: Theme.text6
                                    font.family: Theme.textFont
                                    font.pixelSize: 12
                                }
                            }
                        }
                    }

                    PlainText {
                        objectName: "profilePresence"
                        width: parent.width
                        text: page.controller.presence
                        visible: text.length > 0
                        elide: Text.ElideRight
                        color: Theme.presence
                        font.family: Theme.textFont
                        font.pixelSize: 14
                        font.weight: Font.Medium
                    }

                    Item {
                        visible: page.controller.friendButtonShown
                        width: Math.max(friendLoader.width, friendButton.width)
                        height: page.controller.friendBusy ? friendLoader.height : friendButton.height
                        LoaderRing {
                            id: friendLoader
                            objectName: "friendLoader"
                            visible: page.controller.friendBusy
                        }
                        PillButton {
                            id: friendButton
                            objectName: "friendButton"
                            visible: !page.controller.friendBusy
                            text: page.controller.friendLabel
                            onClicked: page.controller.pressFriendButton()
                        }
                    }

                    // What the last upload came to, with the picture it sent;
                    // the pictures above keep their addresses until the
                    // service has taken the new one.
                    Row {
                        objectName: "uploadNotice"
                        visible: page.controller.uploadMessage.length > 0
                        spacing: 10
                        Image {
                            objectName: "uploadPreview"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: page.controller.uploadPreview.length > 0
                            width: 64
                            height: 32
                            fillMode: Image.PreserveAspectFit
                            asynchronous: true
                            sourceSize.height: 64
                            source: page.controller.uploadPreview
                        }
                        PlainText {
                            objectName: "uploadMessage"
                            anchors.verticalCenter: parent.verticalCenter
                            text: page.controller.uploadMessage
                            color: Theme.text3
                            font.family: Theme.textFont
                            font.pixelSize: 13
                        }
                    }
                }
            }

            Row {
                id: cards
                y: avatarBlock.y + avatarBlock.height + 30
                spacing: 15
                LevelCard {
                    objectName: "levelCard"
                    width: Math.min(content.width / 2, 300)
                    height: 200
                    label: "Уровень"
                    value: page.controller.level
                }
            }
        }
    }

    FileDialog {
        id: bannerDialog
        objectName: "bannerDialog"
        title: "Баннер"
        fileMode: FileDialog.OpenFile
        nameFilters: page.controller.bannerFilters
        onAccepted: page.controller.upload("banner", selectedFile)
    }
    FileDialog {
        id: avatarDialog
        objectName: "avatarDialog"
        title: "Аватар"
        fileMode: FileDialog.OpenFile
        nameFilters: page.controller.avatarFilters
        onAccepted: page.controller.upload("avatar", selectedFile)
    }
}
