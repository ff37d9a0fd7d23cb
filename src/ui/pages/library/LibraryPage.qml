pragma ComponentBehavior: Bound
import QtQuick
import Vokarin.Pages
import Vokarin.Pages.Library
import Vokarin.Theme

// The page "my": the anime the user watched most recently, as cards in the
// order the service lists them. Starts empty each time it is shown.
Item {
    id: page
    objectName: "libraryPage"

    required property LibraryController controller
    // The cards follow every resize of the window; 1024 until it is measured.
    readonly property int windowWidth: Window.width > 0 ? Window.width : 1024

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
            spacing: 10

            Row {
                spacing: 10
                height: Math.max(heading.implicitHeight, ring.height)
                PlainText {
                    id: heading
                    objectName: "libraryHeading"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Недавно смотрели"
                    color: Theme.text
                    font.family: Theme.textFont
                    font.pixelSize: 18
                    font.weight: Font.DemiBold
                }
                LoaderRing {
                    id: ring
                    objectName: "libraryLoader"
                    anchors.verticalCenter: parent.verticalCenter
                    size: 28
                    visible: page.controller.loading
                }
            }

            Flow {
                id: grid
                objectName: "libraryCards"
                width: parent.width
                spacing: 15
                Repeater {
                    model: page.controller.animes
                    // The card's required `anime` is the row's record.
                    delegate: AnimeCard {
                        width: AnimeText.cardWidth(page.windowWidth, grid.width)
                    }
                }
            }
        }
    }
}
