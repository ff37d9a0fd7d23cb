import QtQuick
import Vokarin.Theme

// The shared button: a pill that grows under the pointer and settles back
// while pressed; every change takes the theme's transition. Tab reaches it
// (with the ring), Enter and Space press it.
Rectangle {
    id: button

    property alias text: label.text
    property alias textColor: label.color
    property int verticalPadding: Theme.buttonPaddingV
    property int horizontalPadding: Theme.buttonPaddingH
    signal clicked()

    implicitWidth: label.implicitWidth + 2 * horizontalPadding
    implicitHeight: label.implicitHeight + 2 * verticalPadding
    radius: height / 2
    color: Theme.light
    scale: area.pressed ? 1 : (area.containsMouse ? Theme.buttonHoverScale : 1)
    Behavior on scale { NumberAnimation { duration: Theme.transition } }

    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: button.press()
    Keys.onReturnPressed: button.press()
    Keys.onEnterPressed: button.press()
    Keys.onSpacePressed: button.press()

    // Pressed from the keyboard, a button that makes way for a loader while
    // its action runs has the keys again when it comes back.
    property bool focusOnReturn: false
    function press() {
        button.focusOnReturn = button.activeFocus
        button.clicked()
    }
    onVisibleChanged: {
        if (visible && focusOnReturn)
            forceActiveFocus(Qt.TabFocusReason)
    }
    onActiveFocusChanged: {
        if (!activeFocus && visible)
            focusOnReturn = false
    }

    PlainText {
        id: label
        anchors.centerIn: parent
        font.family: Theme.textFont
        font.pixelSize: 14
        font.weight: Font.DemiBold
        color: Theme.black
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
    // Clear of the pill: most buttons are as light as the ring.
    FocusRing {
        anchors.margins: -4
        radius: button.radius + 4
    }
}
