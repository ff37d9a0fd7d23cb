import QtQuick
import Vokarin.Store
import Vokarin.Pages
import Vokarin.Theme

// One user as a dark strip: the avatar, the name in bold and under it what
// the user is doing (when known) or the level tag. Pressing it opens the
// user's profile (so do Enter and Space once Tab has reached it); whatever
// is put in it (an accept button) sits at the right end and takes its own
// presses and keys.
Rectangle {
    id: row
    objectName: "userRow"

    required property var user
    // What the user is doing; the level tag shows while this is empty.
    property string presence: ""
    property url avatarSource
    default property alias trailing: trailingSlot.data

    implicitWidth: 300
    implicitHeight: Math.max(avatar.height, names.implicitHeight, trailingSlot.childrenRect.height) + 16
    radius: 16
    color: area.containsMouse ? Theme.hover : "#141414"
    Behavior on color { ColorAnimation { duration: 150 } }

    function open() {
        const props = UserText.pageProps(row.user)
        if (props.username !== undefined)
            Store.navigate(Page.Profile, props)
    }

    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: UserText.name(row.user)
    Accessible.onPressAction: row.open()
    Keys.onReturnPressed: row.open()
    Keys.onEnterPressed: row.open()
    Keys.onSpacePressed: row.open()

    MouseArea {
        id: area
        objectName: "userRowMouse"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.open()
    }

    Rectangle {
        id: avatar
        x: 15
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 40
        radius: 20
        color: Theme.field
        RoundedPicture {
            objectName: "userRowAvatar"
            anchors.fill: parent
            radius: 20
            backdrop: row.color
            source: row.avatarSource
        }
    }

    Column {
        id: names
        anchors.left: avatar.right
        anchors.leftMargin: 12
        anchors.right: trailingSlot.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3

        PlainText {
            objectName: "userRowName"
            width: parent.width
            text: UserText.name(row.user)
            elide: Text.ElideRight
            color: Theme.text
            font.family: Theme.textFont
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
        PlainText {
            objectName: "userRowPresence"
            width: parent.width
            visible: row.presence.length > 0
            text: row.presence
            elide: Text.ElideRight
            color: Theme.presence
            font.family: Theme.textFont
            font.pixelSize: 12
            font.weight: Font.Medium
        }
        Rectangle {
            objectName: "userRowTag"
            visible: row.presence.length === 0 && tagText.text.length > 0
            width: tagText.implicitWidth + 10
            height: tagText.implicitHeight + 4
            radius: 4
            color: Theme.userTag
            PlainText {
                id: tagText
                anchors.centerIn: parent
                text: UserText.level(row.user)
                color: Theme.text
                font.family: Theme.textFont
                font.pixelSize: 9
                font.weight: Font.DemiBold
            }
        }
    }

    Item {
        id: trailingSlot
        anchors.right: parent.right
        anchors.rightMargin: 15
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }

    FocusRing {}
}
