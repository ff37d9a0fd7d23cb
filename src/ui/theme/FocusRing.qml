import QtQuick

// The ring around a control that has the keyboard focus. Controls take the
// focus only from Tab, so the ring shows only for keyboard use.
Rectangle {
    objectName: "focusRing"
    anchors.fill: parent
    anchors.margins: -2
    color: "transparent"
    radius: parent && parent.radius !== undefined ? parent.radius + 2 : height / 2
    border.width: 2
    border.color: Theme.lightAlt
    visible: parent && parent.activeFocus
}
