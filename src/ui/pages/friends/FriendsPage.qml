import QtQuick
import QtQuick.Controls.Basic
import Vokarin.Pages
import Vokarin.Pages.Friends
import Vokarin.Theme

// The page "friends": the user search input; below it either the friends
// (with what they are doing) beside the friend requests received, or, while
// the input holds text, the users found.
Item {
    id: page
    objectName: "friendsPage"

    required property FriendsController controller

    Component.onCompleted: page.controller.show()

    FollowFocus {
        flickable: flick
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.height + 2 * Theme.pagePadding
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: content
            x: Theme.pagePadding
            y: Theme.pagePadding
            width: parent.width - 2 * Theme.pagePadding
            spacing: 15

            TextField {
                id: input
                objectName: "friendsSearchInput"
                width: parent.width * 0.7
                text: page.controller.searchText
                onTextEdited: page.controller.searchText = text
                topPadding: Theme.fieldPaddingV
                bottomPadding: Theme.fieldPaddingV
                leftPadding: Theme.fieldPaddingH
                rightPadding: Theme.fieldPaddingH
                font.family: Theme.textFont
                font.pixelSize: 14
                color: Theme.light
                selectionColor: Theme.text8
                selectedTextColor: Theme.light
                background: Rectangle {
                    radius: height / 2
                    color: Theme.field
                }
            }

            // The two lists, side by side.
            Row {
                id: split
                objectName: "friendsSplitView"
                visible: !page.controller.searching
                topPadding: 10
                bottomPadding: 10
                spacing: 50
                readonly property real columnWidth: (content.width - 50) / 2

                Column {
                    id: friendsColumn
                    width: split.columnWidth
                    spacing: 10

                    Row {
                        spacing: 6
                        PlainText {
                            id: friendsHeading
                            objectName: "friendsHeading"
                            text: "Друзья"
                            color: Theme.text
                            font.family: Theme.textFont
                            font.pixelSize: 18
                            font.weight: Font.DemiBold
                        }
                        PlainText {
                            objectName: "friendsCount"
                            anchors.baseline: friendsHeading.baseline
                            text: page.controller.friendsCount
                            color: Theme.text4
                            font.family: Theme.textFont
                            font.pixelSize: 14
                        }
                    }

                    LoaderRing {
                        objectName: "friendsLoader"
                        visible: page.controller.friendsLoading
                    }

                    Column {
                        width: parent.width
                        spacing: 10
                        visible: !page.controller.friendsLoading

                        Repeater {
                            objectName: "friendRows"
                            model: page.controller.friends
                            // The row's required `user` is the friend.
                            delegate: UserRow {
                                id: friendRow
                                required property url avatarUrl
                                required property string presenceLine
                                width: friendsColumn.width
                                avatarSource: friendRow.avatarUrl
                                presence: friendRow.presenceLine
                            }
                        }

                        // Only a few buttons fit; a long list scrolls sideways.
                        ListView {
                            id: pageButtons
                            objectName: "pageButtons"
                            orientation: ListView.Horizontal
                            width: Math.min(300, contentWidth)
                            height: 25
                            spacing: 5
                            clip: true
                            boundsBehavior: Flickable.StopAtBounds
                            model: page.controller.pageCount
                            delegate: Rectangle {
                                id: pageButton
                                required property int index
                                objectName: "pageButton"
                                width: 25
                                height: 25
                                radius: 6
                                color: buttonArea.containsMouse ? Theme.text7 : "#343434"

                                function press() {
                                    pageButton.focusOnReturn = pageButton.activeFocus
                                    page.controller.loadFriends(pageButton.index)
                                }
                                activeFocusOnTab: true
                                Accessible.role: Accessible.Button
                                Accessible.name: "Страница " + (pageButton.index + 1)
                                Accessible.onPressAction: pageButton.press()
                                Keys.onReturnPressed: pageButton.press()
                                Keys.onEnterPressed: pageButton.press()
                                Keys.onSpacePressed: pageButton.press()
                                // The row scrolls to the button Tab reached.
                                onActiveFocusChanged: {
                                    if (activeFocus)
                                        pageButtons.positionViewAtIndex(pageButton.index, ListView.Contain)
                                    else if (visible)
                                        focusOnReturn = false
                                }
                                // The loader stands in for the buttons while the
                                // page loads: the keys come back with them.
                                property bool focusOnReturn: false
                                onVisibleChanged: {
                                    if (visible && focusOnReturn)
                                        forceActiveFocus(Qt.TabFocusReason)
                                }
                                PlainText {
                                    anchors.centerIn: parent
                                    text: pageButton.index + 1
                                    color: Theme.text4
                                    font.family: Theme.textFont
                                    font.pixelSize: 11
                                }
                                MouseArea {
                                    id: buttonArea
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: page.controller.loadFriends(pageButton.index)
                                }
                                // Inside the button: the row clips what lies
                                // around it.
                                FocusRing {
                                    anchors.margins: 0
                                    radius: pageButton.radius
                                }
                            }
                        }
                    }
                }

                Column {
                    id: requestsColumn
                    width: split.columnWidth
                    spacing: 10

                    PlainText {
                        objectName: "requestsHeading"
                        text: "Заявки в друзья"
                        color: Theme.text
                        font.family: Theme.textFont
                        font.pixelSize: 18
                        font.weight: Font.DemiBold
                    }

                    LoaderRing {
                        objectName: "requestsLoader"
                        visible: page.controller.requestsLoading
                    }

                    Column {
                        width: parent.width
                        spacing: 10
                        visible: !page.controller.requestsLoading

                        Repeater {
                            objectName: "requestRows"
                            model: page.controller.requests
                            // The row's required `user` is the sender.
                            delegate: UserRow {
                                id: requestRow
                                required property int index
                                required property url avatarUrl
                                required property string acceptLabel
                                required property bool acceptBusy
                                width: requestsColumn.width
                                avatarSource: requestRow.avatarUrl

                                LoaderRing {
                                    objectName: "acceptLoader"
                                    visible: requestRow.acceptBusy
                                }
                                PillButton {
                                    objectName: "acceptButton"
                                    visible: !requestRow.acceptBusy
                                    text: requestRow.acceptLabel
                                    onClicked: page.controller.accept(requestRow.index)
                                }
                            }
                        }
                    }
                }
            }

            // The users found for the text.
            Column {
                objectName: "userSearch"
                visible: page.controller.searching
                width: parent.width
                spacing: 10

                Row {
                    spacing: 10
                    height: Math.max(searchHeading.implicitHeight, searchRing.height)
                    PlainText {
                        id: searchHeading
                        objectName: "userSearchHeading"
                        anchors.verticalCenter: parent.verticalCenter
                        // A long text is cut, the loader still beside it.
                        width: Math.min(implicitWidth,
                                        content.width - (searchRing.visible ? searchRing.width + parent.spacing : 0))
                        elide: Text.ElideRight
                        text: page.controller.searchHeading
                        color: Theme.text
                        font.family: Theme.textFont
                        font.pixelSize: 18
                        font.weight: Font.DemiBold
                    }
                    LoaderRing {
                        id: searchRing
                        objectName: "userSearchLoader"
                        anchors.verticalCenter: parent.verticalCenter
                        size: 28
                        visible: page.controller.searchLoading
                    }
                }

                Repeater {
                    objectName: "userSearchRows"
                    model: page.controller.searching ? page.controller.searchResults : []
                    // The row's required `user` is the user found.
                    delegate: UserRow {
                        id: foundRow
                        required property url avatarUrl
                        width: content.width
                        avatarSource: foundRow.avatarUrl
                    }
                }
            }
        }
    }
}
