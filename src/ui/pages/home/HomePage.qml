import QtQuick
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
    // The blocks a window of the usual sizes shows without scrolling.
    readonly property int firstScreenBlocks: 2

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
                model: page.controller.blocks
                delegate: Column {
                    id: block
                    required property HomeBlock modelData
                    required property int index
                    objectName: "homeBlock_" + modelData.title
                    width: content.width
                    spacing: 10

                    Row {
                        spacing: 10
                        height: Math.max(heading.implicitHeight, ring.height)
                        PlainText {
                            id: heading
                            objectName: "blockTitle"
                            anchors.verticalCenter: parent.verticalCenter
                            text: block.modelData.title
                            color: Theme.text
                            font.family: Theme.textFont
                            font.pixelSize: 18
                            font.weight: Font.DemiBold
                        }
                        LoaderRing {
                            id: ring
                            objectName: "blockLoader"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: block.modelData.loading
                        }
                    }

                    // The cards' place in the column. The blocks below the
                    // first screen are made after it has drawn, a frame or
                    // two later: a start then shows its first cards sooner.
                    Loader {
                        width: parent.width
                        asynchronous: block.index >= page.firstScreenBlocks
                        sourceComponent: Item {
                            implicitHeight: grid.height

                            // The block clips to its cards and their
                            // outlines: while the pointer rests over the
                            // window, Qt Quick looks for what it hovers at
                            // every frame (the loaders turn) and passes over
                            // a clipped block the pointer is not on.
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
                                        model: AnimeText.firstCards(block.modelData.animes, page.windowWidth)
                                        delegate: AnimeCard {
                                            required property var modelData
                                            width: AnimeText.cardWidth(page.windowWidth, grid.width)
                                            anime: modelData
                                        }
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
