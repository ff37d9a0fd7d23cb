import QtQuick
import QtQuick.Shapes
import Vokarin.Chrome
import Vokarin.Theme

// The signed-in user at the foot of the navigation. A press on the block
// opens the own profile; its two buttons each act alone.
Rectangle {
    id: block
    objectName: "userBlock"

    required property UserBlockController controller
    /// What lies under the block's transparent parts.
    property color underColor: Theme.window

    height: content.height + 20
    radius: 16
    color: hover.hovered ? Theme.userBlockHover : "transparent"
    Behavior on color { ColorAnimation { duration: Theme.transition } }

    HoverHandler {
        id: hover
    }
    MouseArea {
        objectName: "userBlockArea"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: block.controller.openProfile()
    }

    Row {
        id: content
        x: 10
        y: 10
        spacing: 15

        Item {
            id: avatar
            objectName: "userAvatar"
            width: 40
            height: 40
            anchors.verticalCenter: parent.verticalCenter

            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: Theme.field
            }
            Image {
                objectName: "userAvatarImage"
                anchors.fill: parent
                source: block.controller.avatarUrl
                sourceSize: Qt.size(80, 80)
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
                cache: true
            }
            // The picture is square; the block's own colour over its corners
            // leaves a circle.
            Shape {
                anchors.fill: parent
                layer.enabled: true
                layer.samples: 4
                ShapePath {
                    fillColor: hover.hovered ? Theme.userBlockHover : block.underColor
                    strokeColor: "transparent"
                    fillRule: ShapePath.OddEvenFill
                    startX: 0; startY: 0
                    PathLine { x: 40; y: 0 }
                    PathLine { x: 40; y: 40 }
                    PathLine { x: 0; y: 40 }
                    PathLine { x: 0; y: 0 }
                    PathMove { x: 0; y: 20 }
                    PathArc { x: 40; y: 20; radiusX: 20; radiusY: 20 }
                    PathArc { x: 0; y: 20; radiusX: 20; radiusY: 20 }
                }
            }
        }

        Column {
            anchors.verticalCenter: parent.verticalCenter
            PlainText {
                objectName: "userName"
                width: Math.min(implicitWidth, 57)
                elide: Text.ElideRight
                text: block.controller.username
                font.family: Theme.textFont
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: Theme.text
            }
            PlainText {
                objectName: "userLevel"
                text: block.controller.levelText
                font.family: Theme.textFont
                font.pixelSize: 12
                color: Theme.text3
            }
        }
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        Rectangle {
            objectName: "settingsButton"
            width: settingsIcon.implicitWidth + 16
            height: settingsIcon.implicitHeight + 16
            radius: 6
            color: "transparent"
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: "Настройки"
            Accessible.onPressAction: block.controller.openSettings()
            Keys.onReturnPressed: block.controller.openSettings()
            Keys.onEnterPressed: block.controller.openSettings()
            Keys.onSpacePressed: block.controller.openSettings()
            FocusRing {}
            Hint {
                text: "Настройки"
                above: true
                visible: settingsArea.containsMouse || parent.activeFocus
            }
            PlainText {
                id: settingsIcon
                anchors.centerIn: parent
                text: "settings"
                font.family: Theme.iconFont
                font.pixelSize: Theme.iconSize
                color: Theme.text3
            }
            MouseArea {
                id: settingsArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: block.controller.openSettings()
            }
        }
        Rectangle {
            objectName: "signOutButton"
            width: signOutIcon.implicitWidth + 16
            height: signOutIcon.implicitHeight + 16
            radius: 6
            color: signOutArea.containsMouse ? Theme.hover : "transparent"
            Behavior on color { ColorAnimation { duration: Theme.transition } }
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: "Выйти"
            Accessible.onPressAction: block.controller.signOut()
            Keys.onReturnPressed: block.controller.signOut()
            Keys.onEnterPressed: block.controller.signOut()
            Keys.onSpacePressed: block.controller.signOut()
            FocusRing {}
            Hint {
                text: "Выйти"
                above: true
                visible: signOutArea.containsMouse || parent.activeFocus
            }
            PlainText {
                id: signOutIcon
                anchors.centerIn: parent
                text: "logout"
                font.family: Theme.iconFont
                font.pixelSize: Theme.iconSize
                color: Theme.signOut
            }
            MouseArea {
                id: signOutArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: block.controller.signOut()
            }
        }
    }
}
