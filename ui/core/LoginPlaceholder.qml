import QtQuick
import Vokarin.Theme

// Stands where the login screen goes while nobody is signed in.
Item {
    objectName: "loginScreen"
    Text {
        anchors.centerIn: parent
        text: "Вход"
        color: Theme.text
        font.pixelSize: 36
        font.weight: Font.DemiBold
    }
}
