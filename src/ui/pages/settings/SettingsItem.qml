import QtQuick
import Vokarin.Theme

// One settings item: its title (marked by the query) and its body.
Column {
    id: item

    /// {title, shown, pieces} from the controller's items.
    required property var entry
    required property bool marksShown
    default property alias body: bodyColumn.data

    visible: entry.shown
    spacing: 5
    topPadding: 30

    MarkedTitle {
        objectName: "settingsTitle"
        width: item.width
        pieces: item.entry.pieces
        marksShown: item.marksShown
    }

    Column {
        id: bodyColumn
        width: item.width
        spacing: 10
    }
}
