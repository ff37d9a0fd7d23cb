import QtQuick
import Vokarin.Core
import Vokarin.Theme

// Stands for a page that is not built yet: shows its identifier and parameters
// and lets the user switch pages.
Item {
    id: page
    objectName: "placeholderPage_" + pageId

    // The page it stands for, taken when it is created.
    property string pageId
    Component.onCompleted: pageId = Store.currentPage

    Column {
        anchors.fill: parent
        anchors.margins: Theme.pagePadding
        spacing: 12

        Text {
            text: page.pageId
            color: Theme.text
            font.pixelSize: 24
            font.weight: Font.DemiBold
        }
        Text {
            text: Format.json(Store.pageProps)
            color: Theme.text4
            font.pixelSize: 14
        }
        Row {
            spacing: 10
            Repeater {
                model: ["index", "search", "my", "friends"]
                delegate: Rectangle {
                    id: chip
                    required property string modelData
                    objectName: "switchTo_" + modelData
                    width: label.implicitWidth + 2 * Theme.buttonPaddingH
                    height: label.implicitHeight + 2 * Theme.buttonPaddingV
                    radius: height / 2
                    color: Theme.light
                    Text {
                        id: label
                        anchors.centerIn: parent
                        text: chip.modelData
                        font.weight: Font.DemiBold
                        color: Theme.black
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: Store.setPage(chip.modelData)
                    }
                }
            }
        }
    }
}
