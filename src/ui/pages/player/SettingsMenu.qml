pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Controls
import Vokarin.Pages.Player

// The settings menu over the video: speed, quality, and the episode and
// translation panels. Shown while the screen's menu state names a page; only
// the box takes the pointer, a click beside it reaches the closing layer
// under it.
Item {
    id: settingsMenu

    required property PlayerController controller
    readonly property PlayerMenu menu: controller.menu
    readonly property string page: menu.page
    readonly property bool panel: page === "episodes" || page === "translations"
    // Faded controls follow no hover: the scene repeats the pointer's place
    // with every video frame.
    readonly property bool hoverable: controller.controlsOpacity > 0

    // The box's size for each page; the panels are tall and stand at the left.
    function boxSize(page: string): size {
        switch (page) {
        case "speed": return Qt.size(200, 200)
        case "quality": return Qt.size(237, 200)
        case "other": return Qt.size(365, 111)
        case "episodes":
        case "translations": return Qt.size(380, 350)
        default: return Qt.size(325, 166)
        }
    }

    // A page opened from a closed menu takes its size at once and fades in;
    // moving between pages resizes the box.
    property string shownPage: ""
    onPageChanged: {
        const target = boxSize(page);
        if (page.length === 0) {
            shownPage = page;
            return;
        }
        if (shownPage.length === 0) {
            resize.stop();
            box.width = target.width;
            box.height = target.height;
            box.appear = 0;
            fadeIn.restart();
        } else {
            resize.stop();
            resizeWidth.to = target.width;
            resizeHeight.to = target.height;
            resize.start();
        }
        shownPage = page;
    }

    ParallelAnimation {
        id: resize
        NumberAnimation { id: resizeWidth; target: box; property: "width"; duration: 300; easing.type: Easing.InOutQuad }
        NumberAnimation { id: resizeHeight; target: box; property: "height"; duration: 300; easing.type: Easing.InOutQuad }
    }
    NumberAnimation {
        id: fadeIn
        target: box
        property: "appear"
        from: 0
        to: 1
        duration: 100
        easing.type: Easing.InQuad
    }

    Rectangle {
        id: box
        objectName: "menuBox"

        property real appear: 1

        x: settingsMenu.panel ? 15 : settingsMenu.width - width - 15
        y: settingsMenu.height - height - 140
        width: 325
        height: 166
        radius: 10
        color: "#d91b1b1b"
        // The menu fades with the controls.
        opacity: settingsMenu.controller.controlsOpacity * box.appear

        // A click on the box itself stays in the menu.
        MouseArea {
            anchors.fill: parent
        }

        ListView {
            id: list
            objectName: "menuList"
            anchors.fill: parent
            anchors.topMargin: 6
            anchors.bottomMargin: 6
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            reuseItems: true
            cacheBuffer: 300
            model: settingsMenu.menu.entries
            delegate: settingsMenu.page === "episodes" ? episodeEntry
                    : settingsMenu.page === "translations" ? translationEntry : menuEntry

            Controls.ScrollBar.vertical: Controls.ScrollBar {
                objectName: "menuScrollBar"
                padding: 0
                policy: list.contentHeight > list.height ? Controls.ScrollBar.AlwaysOn
                                                          : Controls.ScrollBar.AlwaysOff
                implicitWidth: 7
                contentItem: Rectangle {
                    implicitWidth: 7
                    radius: 3.5
                    color: "#aaaaaa"
                }
                background: Rectangle {
                    implicitWidth: 7
                    radius: 3.5
                    color: "#333333"
                }
            }
        }
    }

    Connections {
        target: settingsMenu.menu
        function onHighlightedChanged() {
            if (settingsMenu.menu.highlighted >= 0)
                list.positionViewAtIndex(settingsMenu.menu.highlighted, ListView.Contain);
        }
    }

    Component {
        id: menuEntry
        MenuEntry {
            width: ListView.view.width
            highlighted: index === settingsMenu.menu.highlighted
            hoverable: settingsMenu.hoverable
            onChosen: settingsMenu.menu.choose(index)
        }
    }
    Component {
        id: episodeEntry
        EpisodeEntry {
            width: ListView.view.width
            highlighted: index === settingsMenu.menu.highlighted
            hoverable: settingsMenu.hoverable
            onChosen: settingsMenu.menu.choose(index)
        }
    }
    Component {
        id: translationEntry
        TranslationEntry {
            width: ListView.view.width
            highlighted: index === settingsMenu.menu.highlighted
            hoverable: settingsMenu.hoverable
            onChosen: settingsMenu.menu.choose(index)
        }
    }
}
