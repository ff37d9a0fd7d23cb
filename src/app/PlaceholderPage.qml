import QtQuick
import Vokarin.App
import Vokarin.Store
import Vokarin.Theme

// Stands for a page that is not built yet: shows its identifier and the
// parameters it was opened with.
Item {
    id: page
    objectName: "placeholderPage_" + pageId

    // The page it stands for, taken when it is created.
    property string pageId
    // What every page is made with; a placeholder has no controller.
    property Controllers controllers
    Component.onCompleted: pageId = Store.currentPage

    Column {
        anchors.fill: parent
        anchors.margins: Theme.pagePadding
        spacing: 12

        PlainText {
            text: page.pageId
            color: Theme.text
            font.pixelSize: 24
            font.weight: Font.DemiBold
        }
        PlainText {
            text: Format.json(Store.pageProps)
            color: Theme.text4
            font.pixelSize: 14
        }
    }
}
