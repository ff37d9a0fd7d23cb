import QtQuick
import Vokarin.Store
import Vokarin.Pages
import Vokarin.Pages.Home
import Vokarin.Theme

// The page "index": four titled blocks of anime cards, full at once from the
// store and the cache files, then refreshed from the service.
Item {
    id: page
    objectName: "homePage"

    required property HomeController controller
    // Follows every resize of the window; 1024 until the window is measured.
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

            Repeater {
                model: page.controller.titles
                delegate: Column {
                    id: block
                    required property string modelData
                    objectName: "homeBlock_" + modelData
                    width: content.width
                    spacing: 10

                    Row {
                        spacing: 10
                        height: Math.max(heading.implicitHeight, ring.height)
                        PlainText {
                            id: heading
                            objectName: "blockTitle"
                            anchors.verticalCenter: parent.verticalCenter
                            text: block.modelData
                            color: Theme.text
                            font.family: Theme.textFont
                            font.pixelSize: 18
                            font.weight: Font.DemiBold
                        }
                        LoaderRing {
                            id: ring
                            objectName: "blockLoader"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: page.controller.loading[block.modelData] === true
                        }
                    }

                    // The cards' place in the column. The block clips to
                    // it and the outlines around its cards: while the
                    // pointer rests over the window, Qt Quick looks for
                    // what it hovers at every frame (the loaders turn) and
                    // passes over a clipped block the pointer is not on.
                    Item {
                        width: parent.width
                        height: grid.height

                        Item {
                            readonly property int outline: 4
                            x: -outline
                            y: -outline
                            width: parent.width + 2 * outline
                            height: parent.height + 2 * outline
                            clip: true

                            Flow {
                                id: grid
                                x: parent.outline
                                y: parent.outline
                                width: parent.width - 2 * parent.outline
                                spacing: 15
                                Repeater {
                                    objectName: "blockCards"
                                    model: AnimeText.blockCards(Store.homePageLists, block.modelData,
                                                                page.windowWidth)
                                    delegate: AnimeCard {
                                        required property var modelData
                                        width: AnimeText.cardWidth(page.windowWidth, grid.width)
                                        anime: modelData
                                    }
                                }
                            }
                        }
                    }

                    Item {
                        width: 1
                        height: 20
                    }
                }
            }
        }
    }
}
