import QtQuick
import Vokarin.Chrome
import Vokarin.Store
import Vokarin.Theme

// The side navigation: narrow at the window's left edge, widened over the
// page while the pointer is on it. Its expanded flag lives only as long as
// this item, so a new navigation always starts narrow.
Rectangle {
    id: nav
    objectName: "sideNav"

    /// The user block's controller, made for this navigation.
    required property UserBlockController userBlock

    readonly property bool expanded: hover.hovered
    /// 0 → 1 as the parts that show only while expanded come in; they leave
    /// at once when the pointer does.
    property real reveal: expanded ? 1 : 0
    Behavior on reveal {
        enabled: nav.expanded
        NumberAnimation { duration: Theme.navTransition; easing.type: Easing.InOutQuad }
    }

    readonly property int sidePadding: expanded ? 20 : 5
    readonly property int contentWidth: width - 2 * sidePadding - (expanded ? 5 : 0)

    width: expanded ? Theme.navExpandedWidth : Theme.navWidth
    Behavior on width {
        NumberAnimation { duration: Theme.navTransition; easing.type: Easing.InOutQuad }
    }
    radius: expanded ? Theme.navRadius : 0
    color: Theme.window
    clip: true
    z: 50

    HoverHandler {
        id: hover
    }
    // The navigation lies over the page: presses and wheel turns on its
    // surface stay here.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: wheel => wheel.accepted = true
    }

    component NavEntry: Rectangle {
        id: entry
        required property string icon
        required property string label
        required property int page
        // Names the entry for tests that look for it.
        readonly property string name: Store.pageName(page)
        readonly property bool active: Store.pageId === page
        objectName: "navEntry_" + name
        readonly property int padV: nav.expanded ? 10 : 6
        readonly property int padH: nav.expanded ? 16 : 11

        width: nav.contentWidth
        height: Math.max(iconText.implicitHeight, labelText.implicitHeight) + 2 * padV
        radius: height / 2
        color: active ? Theme.light : (area.containsMouse || activeFocus ? Theme.hover : "transparent")
        Behavior on color { ColorAnimation { duration: Theme.transition } }

        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.onPressAction: Store.navigate(page)
        Keys.onReturnPressed: Store.navigate(page)
        Keys.onEnterPressed: Store.navigate(page)
        Keys.onSpacePressed: Store.navigate(page)

        Row {
            x: entry.padH
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            PlainText {
                id: iconText
                anchors.verticalCenter: parent.verticalCenter
                text: entry.icon
                font.family: Theme.iconFont
                font.pixelSize: Theme.iconSize
                color: entry.active ? Theme.black : Theme.lightAlt
            }
            PlainText {
                id: labelText
                objectName: "navLabel_" + entry.name
                anchors.verticalCenter: parent.verticalCenter
                visible: nav.reveal > 0
                scale: nav.reveal
                opacity: nav.reveal
                transformOrigin: Item.Left
                text: entry.label
                font.family: Theme.textFont
                font.pixelSize: 14
                color: entry.active ? Theme.black : Theme.lightAlt
            }
        }
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: Store.navigate(entry.page)
        }
        FocusRing {}
        // Narrow, the entry is only its icon: the keyboard's focus names it.
        Hint {
            text: entry.label
            visible: entry.activeFocus && !nav.expanded
            x: entry.width + 8
            y: Math.round((entry.height - height) / 2)
        }
    }

    Column {
        objectName: "navEntries"
        x: nav.sidePadding
        anchors.verticalCenter: parent.verticalCenter
        spacing: 5

        NavEntry { icon: "search"; label: "Поиск"; page: Page.Search }
        NavEntry { icon: "home"; label: "Главная"; page: Page.Index }
        NavEntry { icon: "bookmark"; label: "Библиотека"; page: Page.My }
        NavEntry { icon: "group_search"; label: "Друзья"; page: Page.Friends }
    }

    UserBlock {
        x: nav.sidePadding
        width: nav.contentWidth
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 15
        controller: nav.userBlock
        visible: nav.reveal > 0
        opacity: nav.reveal
        scale: nav.reveal
    }
}
