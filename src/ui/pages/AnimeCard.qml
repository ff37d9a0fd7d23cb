import QtQuick
import Vokarin.Store
import Vokarin.Pages
import Vokarin.Theme

// One anime as a tile: the 16:9 picture with its tags, and the title and
// description below. Pressing either part opens the anime page, as do Enter
// and Space once Tab has reached the card.
Item {
    id: card
    objectName: "animeCard"

    required property var anime

    // The anime page shows its loading state, not the previous anime.
    function open() {
        Store.setCurrentAnime(null)
        Store.navigate(Page.Anime, AnimeText.pageProps(card.anime))
    }

    implicitHeight: picture.height + 6 + textBox.height

    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: AnimeText.title(card.anime)
    Accessible.onPressAction: card.open()
    Keys.onReturnPressed: card.open()
    Keys.onEnterPressed: card.open()
    Keys.onSpacePressed: card.open()

    Rectangle {
        id: picture
        objectName: "cardPicture"
        width: parent.width
        height: Math.round(width * 9 / 16)
        radius: 24
        color: Theme.field

        RoundedPicture {
            objectName: "cardImage"
            anchors.fill: parent
            radius: picture.radius
            backdrop: Theme.pageArea
            source: AnimeText.picture(card.anime)
            verticalAlignment: Image.AlignTop
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: picture.radius + 3
            color: "transparent"
            border.width: 3
            border.color: Theme.lightAlt
            opacity: pictureMouse.containsMouse ? 1 : 0
            // Faded out, it leaves the scene: every frame walks what is in it.
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 50 } }
        }

        Row {
            x: 15
            y: 15
            spacing: 5
            Repeater {
                model: AnimeText.tags(card.anime)
                delegate: Rectangle {
                    id: tag
                    required property var modelData
                    objectName: "cardTag"
                    property string text: modelData.text
                    width: Math.max(tagText.implicitWidth + 16, height)
                    height: tagText.implicitHeight + 4
                    radius: height / 2
                    color: modelData.background
                    SoftShadow {
                        y: 1
                        z: -1
                        width: parent.width
                        height: parent.height
                        radius: parent.radius
                        blur: 6
                        color: "#60000000"
                    }
                    PlainText {
                        id: tagText
                        anchors.centerIn: parent
                        text: tag.modelData.text
                        color: tag.modelData.color
                        font.family: Theme.textFont
                        font.pixelSize: 12
                        font.weight: Font.Bold
                    }
                }
            }
        }

        MouseArea {
            id: pictureMouse
            objectName: "cardPictureMouse"
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: card.open()
        }
    }

    Rectangle {
        id: textBox
        objectName: "cardText"
        y: picture.height + 6
        width: parent.width
        height: texts.implicitHeight + 16
        radius: 16
        color: textMouse.containsMouse ? Theme.hover : Theme.black
        Behavior on color { ColorAnimation { duration: 100 } }

        Column {
            id: texts
            x: 12
            y: 8
            width: parent.width - 24
            PlainText {
                objectName: "cardTitle"
                width: parent.width
                text: AnimeText.title(card.anime)
                color: "#f1f1f1"
                font.family: Theme.textFont
                font.pixelSize: 16
                font.weight: Font.Medium
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                lineHeight: 1.2
            }
            PlainText {
                objectName: "cardDescription"
                width: parent.width
                text: AnimeText.description(card.anime)
                color: Theme.text4
                font.family: Theme.textFont
                font.pixelSize: 14
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                lineHeight: 1.2
            }
        }
        MouseArea {
            id: textMouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: card.open()
        }
    }

    FocusRing {
        radius: picture.radius + 2
    }
}
