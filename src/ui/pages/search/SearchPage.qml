import QtQuick
import QtQuick.Controls.Basic
import Vokarin.Pages
import Vokarin.Pages.Search
import Vokarin.Theme

// The page "search": the input, the heading with its loader, and the anime
// found, as cards that open their anime page.
Item {
    id: page
    objectName: "searchPage"

    required property SearchController controller
    // Follows every resize of the window; 1024 until the window is measured.
    readonly property int windowWidth: Window.width > 0 ? Window.width : 1024

    // A user opens the search to type at once.
    Component.onCompleted: input.forceActiveFocus()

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
                objectName: "searchInput"
                width: parent.width * 0.7
                text: page.controller.text
                onTextEdited: page.controller.text = text
                topPadding: 14
                bottomPadding: 14
                leftPadding: 22
                rightPadding: 22
                font.family: Theme.textFont
                font.pixelSize: 14
                color: Theme.light
                selectionColor: Theme.text8
                selectedTextColor: Theme.light
                background: Rectangle {
                    radius: height / 2
                    color: "#111"
                }
            }

            Row {
                spacing: 10
                height: Math.max(heading.implicitHeight, ring.height)

                PlainText {
                    id: heading
                    objectName: "searchHeading"
                    anchors.verticalCenter: parent.verticalCenter
                    // A long text is cut, the loader still beside it.
                    width: Math.min(implicitWidth, content.width - (ring.visible ? ring.width + parent.spacing : 0))
                    elide: Text.ElideRight
                    text: page.controller.heading
                    color: Theme.text
                    font.family: Theme.textFont
                    font.pixelSize: 18
                    font.weight: Font.DemiBold
                }
                LoaderRing {
                    id: ring
                    objectName: "searchLoader"
                    anchors.verticalCenter: parent.verticalCenter
                    size: 28
                    visible: page.controller.loading
                }
            }

            Flow {
                id: grid
                width: parent.width
                spacing: 15

                Repeater {
                    objectName: "searchCards"
                    model: page.controller.results
                    // The card's required `anime` is the row's record.
                    delegate: AnimeCard {
                        width: AnimeText.cardWidth(page.windowWidth, grid.width)
                    }
                }
            }
        }
    }
}
