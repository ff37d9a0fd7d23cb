import QtQuick

// The short hint of an icon-only button: under it (above it with `above`),
// shown while the pointer rests on the button or while it has the keyboard
// focus. Never takes the focus or the pointer.
//
// The popup itself (HintPopup) is made the first time the hint is to show,
// and kept: it is a template of Qt Quick's Controls, whose libraries and
// types every start otherwise loaded for the title bar's hints alone.
Item {
    id: hint
    objectName: "hint"

    property string text
    property bool above: false
    /// Whether the popup is open; it opens a short rest after the hint is
    /// to show.
    readonly property bool opened: popup.item !== null && popup.item.opened

    // The popup's place in the parent's coordinates, as a popup's own x and
    // y would be.
    implicitWidth: popup.item ? popup.item.implicitWidth : 0
    implicitHeight: popup.item ? popup.item.implicitHeight : 0
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: above ? -height - 6 : (parent ? parent.height + 6 : 0)

    Loader {
        id: popup
        active: hint.visible || status === Loader.Ready
        source: "HintPopup.qml"
    }
    Binding {
        target: popup.item
        when: popup.status === Loader.Ready
        property: "hint"
        value: hint
    }
}
