import QtQuick
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects
import Vokarin.Pages.Settings
import Vokarin.Theme

// The page "settings": a search over five items, each a title and a body.
Item {
    id: page
    objectName: "settingsPage"

    required property SettingsController controller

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

            SettingsField {
                objectName: "settingsSearch"
                width: parent.width * 0.7
                placeholderText: "Поиск по параметрам"
                // The field keeps what was typed (its cursor and undo with
                // it); only the query is lower case.
                onTextEdited: page.controller.query = text
            }

            SettingsItem {
                objectName: "versionItem"
                width: content.width
                entry: page.controller.items[0]
                marksShown: page.controller.marksShown
                ValueText {
                    objectName: "versionLine"
                    text: page.controller.versionLine
                }
            }

            SettingsItem {
                objectName: "connectionItem"
                width: content.width
                entry: page.controller.items[1]
                marksShown: page.controller.marksShown

                // Blurred until pressed: a shared screen does not give the
                // address away. Qt Quick's software renderer draws no blur
                // effect: there a blurred copy of the lines shows.
                Item {
                    id: connection
                    readonly property bool painted: GraphicsInfo.api === GraphicsInfo.Software
                    width: lines.implicitWidth + 20
                    height: lines.implicitHeight + 10
                    Column {
                        id: lines
                        x: 2
                        y: 5
                        layer.enabled: !reveal.pressed && !connection.painted
                        layer.effect: GaussianBlur {
                            radius: 10
                            samples: 21
                            deviation: 5
                        }
                        // Where its blurred copy shows.
                        opacity: connection.painted && !reveal.pressed ? 0 : 1
                        Repeater {
                            model: page.controller.connectionLines
                            delegate: ValueText {
                                required property string modelData
                                objectName: "connectionLine"
                                text: modelData
                            }
                        }
                    }
                    PaintedCopy {
                        objectName: "connectionBlur"
                        x: lines.x
                        y: lines.y
                        width: lines.width
                        height: lines.height
                        visible: connection.painted && !reveal.pressed
                        source: lines
                        revision: page.controller.connectionLines
                        blurRadius: 10
                        deviation: 5
                    }
                    MouseArea {
                        id: reveal
                        objectName: "connectionReveal"
                        anchors.fill: parent
                    }
                }
            }

            SettingsItem {
                objectName: "passwordItem"
                width: content.width
                entry: page.controller.items[2]
                marksShown: page.controller.marksShown

                SettingsField {
                    id: password
                    objectName: "newPassword"
                    width: 200
                    echoMode: TextInput.Password
                    placeholderText: "Введите новый пароль"
                    // Enter in either field presses "Сменить".
                    onAccepted: changeButton.press()
                }
                SettingsField {
                    id: repeated
                    objectName: "repeatedPassword"
                    width: 200
                    echoMode: TextInput.Password
                    placeholderText: "Введите новый пароль еще раз"
                    onAccepted: changeButton.press()
                }
                PillButton {
                    id: changeButton
                    objectName: "changePasswordButton"
                    text: "Сменить"
                    opacity: page.controller.changingPassword ? 0.5 : 1
                    onClicked: page.controller.changePassword(password.text, repeated.text)
                }
                PlainText {
                    objectName: "passwordResult"
                    visible: text.length > 0
                    text: page.controller.passwordResult
                    color: "#999"
                    font.family: Theme.textFont
                    font.pixelSize: 12
                }
                Connections {
                    target: page.controller
                    function onPasswordChanged() {
                        password.clear();
                        repeated.clear();
                    }
                }
            }

            SettingsItem {
                objectName: "presenceItem"
                width: content.width
                entry: page.controller.items[3]
                marksShown: page.controller.marksShown

                ValueText {
                    objectName: "presenceValue"
                    text: "Текущее значение: " + (page.controller.presenceOn ? "Включено" : "Выключено")
                }
                PillButton {
                    objectName: "presenceButton"
                    text: page.controller.presenceOn ? "Выключить" : "Включить"
                    onClicked: page.controller.togglePresence()
                }
            }

            SettingsItem {
                objectName: "skipsItem"
                width: content.width
                entry: page.controller.items[4]
                marksShown: page.controller.marksShown

                ValueText {
                    objectName: "skipsValue"
                    text: "Текущее значение: " + page.controller.skipsCategoryText
                }
                Row {
                    spacing: 10
                    PillButton {
                        objectName: "skipsNone"
                        text: "Никакие"
                        onClicked: page.controller.setSkipsCategory("none")
                    }
                    PillButton {
                        objectName: "skipsVerified"
                        text: "Проверенные"
                        onClicked: page.controller.setSkipsCategory("verified")
                    }
                    PillButton {
                        objectName: "skipsAll"
                        text: "Все"
                        onClicked: page.controller.setSkipsCategory("all")
                    }
                }
            }
        }
    }

    component ValueText: PlainText {
        leftPadding: 2
        topPadding: 5
        color: Theme.text6
        font.family: Theme.textFont
        font.pixelSize: 14
        font.weight: Font.DemiBold
    }

    component SettingsField: TextField {
        topPadding: 14
        bottomPadding: 14
        leftPadding: 22
        rightPadding: 22
        font.family: Theme.textFont
        font.pixelSize: 14
        color: Theme.light
        placeholderTextColor: Theme.text6
        selectionColor: Theme.text8
        selectedTextColor: Theme.light
        background: Rectangle {
            radius: height / 2
            color: "#111"
        }
    }
}
