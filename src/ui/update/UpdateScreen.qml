pragma ComponentBehavior: Bound
import QtQuick
import Vokarin.Theme
import Vokarin.Update

// Covers the whole window while a newer release is downloaded, verified and
// installed. The check behind it runs once, after the window's first frame;
// without a newer release the screen never appears.
Rectangle {
    id: root
    objectName: "updateScreen"

    required property UpdateController controller
    /// True from the moment an update is found; it never goes back.
    readonly property bool shown: root.controller.shown

    visible: root.controller.shown
    color: Theme.window
    focus: visible

    // The check waits for this window's first frame.
    Binding {
        target: root.controller
        property: "window"
        value: root.Window.window
    }

    // Nothing underneath may be used while the program is being replaced.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: wheel => wheel.accepted = true
    }
    Keys.onPressed: event => event.accepted = true

    Column {
        anchors.centerIn: parent
        spacing: 0

        // The same logo as the login screen, pulsing.
        Logo {
            objectName: "updateLogo"
            anchors.horizontalCenter: parent.horizontalCenter
        }

        Row {
            objectName: "updateCurrentStep"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 5

            LoaderRing {
                anchors.verticalCenter: parent.verticalCenter
            }
            PlainText {
                objectName: "updateCurrentStepText"
                anchors.verticalCenter: parent.verticalCenter
                text: root.controller.currentStep + "..."
                color: Theme.light
                font.family: Theme.textFont
                font.pixelSize: 14
            }
        }

        Repeater {
            model: root.controller.doneSteps

            Row {
                id: doneRow
                required property string modelData
                objectName: "updateDoneStep"
                anchors.horizontalCenter: parent?.horizontalCenter
                spacing: 5

                PlainText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "check"
                    color: Theme.text4
                    font.family: Theme.iconFont
                    font.pixelSize: 14
                }
                PlainText {
                    objectName: "updateDoneStepText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: doneRow.modelData
                    color: Theme.text4
                    font.family: Theme.textFont
                    font.pixelSize: 14
                }
            }
        }
    }
}
