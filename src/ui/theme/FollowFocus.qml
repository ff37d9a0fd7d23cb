import QtQuick

// Keeps the control that has the keyboard focus in sight: when Tab moves the
// focus to a control of `flickable` outside the shown part, the page scrolls
// just far enough to show it with its ring.
QtObject {
    id: follower

    required property Flickable flickable
    /// Room kept above and below the control.
    property real margin: 12

    readonly property Item focused: flickable.Window.activeFocusItem

    onFocusedChanged: {
        const item = follower.focused
        const page = follower.flickable
        if (!item || !page.contentItem)
            return
        let inside = false
        for (let p = item.parent; p && !inside; p = p.parent)
            inside = p === page.contentItem
        if (!inside)
            return
        const top = item.mapToItem(page.contentItem, 0, 0).y - follower.margin
        const bottom = top + item.height + 2 * follower.margin
        const last = Math.max(0, page.contentHeight - page.height)
        if (top < page.contentY)
            page.contentY = Math.max(0, top)
        else if (bottom > page.contentY + page.height)
            page.contentY = Math.min(last, bottom - page.height)
    }
}
