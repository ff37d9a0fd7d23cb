import QtQuick
import Vokarin.Store
import Vokarin.Pages
import Vokarin.Pages.Anime
import Vokarin.Theme

// The page "anime": the current anime over its poster's tint, the watch and
// site buttons (or the region notice), and the list of its episodes.
Item {
    id: page
    objectName: "animePage"

    required property AnimeController controller
    readonly property var anime: Store.currentAnime
    readonly property real windowWidth: Window.width > 0 ? Window.width : 1024
    readonly property real windowHeight: Window.height > 0 ? Window.height : 650
    // A banned anime in a restricted country shows a notice instead of the buttons.
    readonly property bool regionBanned: AnimePageText.banned(anime, Store.internetInfo)
    readonly property alias posterTint: tint

    Component.onCompleted: page.controller.show()

    PosterTint {
        id: tint
    }

    // Until an anime is current the page is the page-loading screen.
    LoaderRing {
        anchors.centerIn: parent
        size: 77
        color: "#aaa"
        visible: !page.controller.hasAnime
    }

    Rectangle {
        objectName: "animeBackdrop"
        anchors.fill: parent
        visible: tint.hasColour
        gradient: Gradient {
            GradientStop { position: 0; color: tint.shade30 }
            GradientStop { position: 0.36; color: tint.shade30 }
            GradientStop { position: 1; color: "#171717" }
        }
    }

    Item {
        anchors.fill: parent
        visible: page.controller.hasAnime

        Item {
            id: heading
            objectName: "animeHeading"
            width: parent.width
            height: headingRow.implicitHeight + 2 * 55

            Rectangle {
                anchors.fill: parent
                visible: tint.hasColour
                gradient: Gradient {
                    GradientStop { position: 0; color: tint.shade30 }
                    GradientStop { position: 1; color: tint.shade33 }
                }
            }

            Row {
                id: headingRow
                x: 45
                y: 55
                spacing: 40

                Item {
                    id: posterBox
                    objectName: "posterBox"
                    width: 200
                    height: Math.round(width * 4 / 3)
                    scale: posterMouse.containsMouse ? 1.1 : 1
                    Behavior on scale { NumberAnimation { duration: Theme.transition } }
                    // Qt Quick's software renderer draws no effects.
                    layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
                    layer.effect: layer.enabled ? Qt.createComponent("PosterShadow.qml") : null

                    // The same shadow where effects are not drawn (4 px
                    // lower: not anchored, which would hold it in place).
                    SoftShadow {
                        width: parent.width
                        height: parent.height
                        y: 4
                        z: -1
                        radius: 16
                        blur: 16
                        color: "#80000000"
                        visible: GraphicsInfo.api === GraphicsInfo.Software
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 16
                        color: Theme.field
                    }
                    RoundedPicture {
                        id: poster
                        objectName: "animePoster"
                        anchors.fill: parent
                        radius: 16
                        source: page.controller.poster
                        onSourceChanged: tint.follow(source, status === Image.Ready)
                        onStatusChanged: tint.follow(source, status === Image.Ready)
                    }
                    MouseArea {
                        id: posterMouse
                        objectName: "posterMouse"
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: fullView.shown = !fullView.shown
                    }

                    activeFocusOnTab: true
                    Accessible.role: Accessible.Button
                    Accessible.name: "Постер"
                    Accessible.onPressAction: fullView.shown = !fullView.shown
                    Keys.onReturnPressed: fullView.shown = !fullView.shown
                    Keys.onEnterPressed: fullView.shown = !fullView.shown
                    Keys.onSpacePressed: fullView.shown = !fullView.shown
                    // Inside the poster: its shadow layer clips what lies
                    // around it.
                    FocusRing {
                        anchors.margins: 0
                        radius: 16
                    }
                }

                Column {
                    width: heading.width - 2 * 45 - posterBox.width - headingRow.spacing
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 12

                    Row {
                        objectName: "animeTags"
                        spacing: 15
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: quality.implicitWidth + 12
                            height: quality.implicitHeight + 2
                            radius: 4
                            color: "transparent"
                            border.width: 1
                            border.color: Theme.text2
                            PlainText {
                                id: quality
                                objectName: "qualityTag"
                                anchors.centerIn: parent
                                text: AnimePageText.quality(page.anime)
                                color: Theme.text2
                                font.family: Theme.textFont
                                font.pixelSize: 14
                            }
                        }
                        PlainText {
                            objectName: "genresTag"
                            anchors.verticalCenter: parent.verticalCenter
                            text: AnimePageText.genres(page.anime)
                            color: Theme.text2
                            font.family: Theme.textFont
                            font.pixelSize: 16
                        }
                        PlainText {
                            objectName: "yearTag"
                            anchors.verticalCenter: parent.verticalCenter
                            text: AnimePageText.year(page.anime)
                            color: Theme.text2
                            font.family: Theme.textFont
                            font.pixelSize: 16
                        }
                    }

                    PlainText {
                        objectName: "animeTitle"
                        width: Math.min(parent.width, page.windowWidth * 0.7)
                        text: AnimePageText.title(page.anime)
                        color: Theme.lightAlt
                        font.family: Theme.textFont
                        font.pixelSize: 53 // 3.3 times the 16 px base
                        font.weight: Font.Medium
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }

                    PlainText {
                        objectName: "animeDescription"
                        width: Math.min(parent.width, page.windowWidth * 0.42)
                        text: AnimePageText.description(page.anime)
                        color: Theme.text4
                        font.family: Theme.textFont
                        font.pixelSize: 16
                        font.weight: Font.Medium
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }

                    Item {
                        width: 1
                        height: 8
                    }

                    Row {
                        objectName: "animeButtons"
                        spacing: 10
                        visible: !page.regionBanned

                        PillButton {
                            objectName: "watchButton"
                            text: page.controller.watchLabel
                            onClicked: page.controller.watch()
                        }
                        PillButton {
                            objectName: "siteButton"
                            text: "Открыть на сайте"
                            color: "#54373737"
                            textColor: Theme.text2
                            onClicked: page.controller.openOnSite()
                        }
                    }

                    Rectangle {
                        objectName: "regionNotice"
                        visible: page.regionBanned
                        width: notice.implicitWidth + 30
                        height: notice.implicitHeight + 20
                        radius: height / 2
                        color: "transparent"
                        border.width: 1
                        border.color: Theme.regionBan
                        PlainText {
                            id: notice
                            anchors.centerIn: parent
                            text: "Данное аниме недоступно для просмотра в России и странах СНГ"
                            color: Theme.regionBan
                            font.family: Theme.textFont
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                        }
                    }
                }
            }
        }

        ListView {
            id: episodeList
            objectName: "episodeList"
            anchors.top: heading.bottom
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            topMargin: 20
            bottomMargin: Theme.pagePadding
            leftMargin: 25
            rightMargin: 25
            clip: true
            spacing: 4
            boundsBehavior: Flickable.StopAtBounds
            visible: !page.controller.episodesLoading
            model: AnimePageText.episodes(page.controller.episodes)

            delegate: Rectangle {
                id: row
                required property var modelData
                required property int index
                objectName: "episodeRow"
                width: ListView.view.width - ListView.view.leftMargin - ListView.view.rightMargin
                height: rowTexts.implicitHeight + 10
                radius: 8
                color: rowMouse.containsMouse ? "#63595959" : "transparent"

                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: row.modelData.title
                Accessible.onPressAction: page.controller.playEpisode(row.index)
                Keys.onReturnPressed: page.controller.playEpisode(row.index)
                Keys.onEnterPressed: page.controller.playEpisode(row.index)
                Keys.onSpacePressed: page.controller.playEpisode(row.index)
                // The list scrolls to the row Tab reached.
                onActiveFocusChanged: if (activeFocus) episodeList.positionViewAtIndex(row.index, ListView.Contain)

                Row {
                    x: 20
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 30
                    PlainText {
                        width: 16
                        anchors.verticalCenter: parent.verticalCenter
                        horizontalAlignment: Text.AlignRight
                        text: row.modelData.position
                        color: Theme.text4
                        font.family: Theme.textFont
                        font.pixelSize: 14
                    }
                    Column {
                        id: rowTexts
                        PlainText {
                            text: row.modelData.title
                            color: Theme.text
                            font.family: Theme.textFont
                            font.pixelSize: 15
                            font.weight: Font.Medium
                        }
                        PlainText {
                            text: row.modelData.detail
                            color: "#acacac"
                            font.family: Theme.textFont
                            font.pixelSize: 13
                        }
                    }
                }
                MouseArea {
                    id: rowMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: page.controller.playEpisode(row.index)
                }
                FocusRing {}
            }
        }

        LoaderRing {
            objectName: "episodesLoader"
            x: (parent.width - width) / 2
            y: heading.height + 40
            size: 44
            color: "#888"
            visible: page.controller.episodesLoading
        }
    }

    // The poster in full view over the dimmed page; off, it lets presses through.
    Rectangle {
        id: fullView
        objectName: "posterFullView"
        property bool shown: false
        // The large picture is decoded the first time the view opens.
        property bool opened: false
        onShownChanged: if (shown) opened = true
        anchors.fill: parent
        color: "#8a000000"
        opacity: shown ? 1 : 0
        enabled: shown
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: Theme.transition } }

        RoundedPicture {
            objectName: "fullViewPicture"
            width: page.windowHeight * 0.6
            height: page.windowHeight * 0.8
            x: (parent.width - width) / 2
            y: (parent.height - height) / 2 + (fullView.shown ? 0 : height * 0.3)
            radius: 24
            source: fullView.opened ? page.controller.poster : ""
            // It shrinks under the pointer only, not anywhere on the dimmed page.
            scale: fullView.shown ? (pictureHover.hovered ? 0.95 : 1) : 0.75
            Behavior on scale { NumberAnimation { duration: Theme.transition } }
            Behavior on y { NumberAnimation { duration: Theme.transition } }
            HoverHandler { id: pictureHover }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: fullView.shown = false
        }
    }
}
