import QtQuick
import Vokarin.Login
import Vokarin.Theme

// Shown below the title bar while nobody is signed in: the pulsing logo, and
// after a moment the panel with the form of the chosen way in.
Item {
    id: screen
    objectName: "loginScreen"

    required property LoginController controller

    readonly property color crimson: Theme.signOut

    Column {
        anchors.centerIn: parent
        // The screen's own 2rem padding, at most 1280 wide.
        width: Math.min(screen.width - 64, 1280)

        Logo {
            anchors.horizontalCenter: parent.horizontalCenter
        }

        Item {
            id: panel
            objectName: "loginPanel"
            /// 0 → 1 as the panel grows in.
            property real grow: 0

            width: parent.width
            height: panelContent.implicitHeight * grow
            scale: grow
            opacity: grow
            transformOrigin: Item.Top

            SequentialAnimation on grow {
                PauseAnimation { duration: Theme.loginFormDelay }
                NumberAnimation { to: 1; duration: Theme.loginFormGrow; easing.type: Easing.InOutQuad }
            }

            Column {
                id: panelContent
                width: parent.width
                spacing: 0

                PlainText {
                    objectName: "loginHeading"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(implicitWidth, 700, parent.width)
                    topPadding: 20
                    bottomPadding: 20
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    // "4К" with the Cyrillic capital Ka.
                    text: "Смотри 100+ аниме в 4\u041a качестве вместе с друзьями"
                    font.family: Theme.textFont
                    font.pixelSize: 36
                    font.weight: Font.DemiBold
                    color: Theme.text
                }

                LoaderRing {
                    objectName: "loginLoader"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: screen.controller.busy
                }

                Column {
                    id: form
                    objectName: "loginForm"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(300, parent.width)

                    // Mode "browser".
                    Column {
                        objectName: "loginForm_browser"
                        visible: screen.controller.mode === "browser"
                        width: parent.width
                        topPadding: 25
                        LoginButton {
                            objectName: "browserButton"
                            width: parent.width
                            primary: true
                            text: "Авторизоваться через браузер"
                            onClicked: screen.controller.openBrowser()
                        }
                        // The small print, 70 px under the button.
                        PlainText {
                            objectName: "loginSmallPrint"
                            width: parent.width
                            topPadding: 70
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.WordWrap
                            text: "Вы будете перенаправленны на сайт. Авторизируйтесь на сайте, а после вернитесь в приложение."
                            font.family: Theme.textFont
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            color: Theme.text7
                        }
                    }

                    // Mode "passwd".
                    Column {
                        objectName: "loginForm_passwd"
                        visible: screen.controller.mode === "passwd"
                        width: parent.width
                        spacing: 15
                        PlainText {
                            objectName: "loginError"
                            visible: screen.controller.error
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: "Ошибка авторизации. Проверьте данные"
                            font.family: Theme.textFont
                            font.pixelSize: 14
                            color: screen.crimson
                        }
                        LoginField {
                            objectName: "usernameField"
                            width: parent.width
                            label: "Имя пользователя"
                            placeholder: "Имя пользователя"
                            value: screen.controller.name
                            onEdited: text => screen.controller.name = text
                        }
                        LoginField {
                            objectName: "passwordField"
                            width: parent.width
                            label: "Пароль"
                            placeholder: "Пароль"
                            echoMode: TextInput.Password
                            value: screen.controller.password
                            onEdited: text => screen.controller.password = text
                        }
                        Item {
                            width: parent.width
                            height: loginButton.height + 30
                            LoginButton {
                                id: loginButton
                                objectName: "passwordLoginButton"
                                y: 10 // 25 above with the column's spacing, 20 below
                                width: parent.width
                                primary: true
                                text: "Войти"
                                onClicked: screen.controller.loginWithPassword()
                            }
                        }
                    }

                    // Mode "email".
                    Column {
                        objectName: "loginForm_email"
                        visible: screen.controller.mode === "email"
                        width: parent.width
                        spacing: 15
                        PlainText {
                            objectName: "loginEmailError"
                            visible: screen.controller.error
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: "Ошибка авторизации. Проверьте данные"
                            font.family: Theme.textFont
                            font.pixelSize: 14
                            color: screen.crimson
                        }
                        LoginField {
                            objectName: "emailField"
                            width: parent.width
                            label: "Email"
                            placeholder: "Email"
                            inputMethodHints: Qt.ImhEmailCharactersOnly
                            value: screen.controller.name
                            onEdited: text => screen.controller.name = text
                        }
                        LoginField {
                            objectName: "mailCodeField"
                            visible: screen.controller.codeSent
                            width: parent.width
                            label: "Код с почты"
                            placeholder: "Код с почты"
                            echoMode: TextInput.Password
                            value: screen.controller.password
                            onEdited: text => screen.controller.password = text
                        }
                        Item {
                            width: parent.width
                            height: emailButton.height + 30
                            LoginButton {
                                id: emailButton
                                objectName: "emailContinueButton"
                                y: 10
                                width: parent.width
                                primary: true
                                text: "Продолжить"
                                onClicked: screen.controller.continueWithEmail()
                            }
                        }
                    }

                    // Mode "menu".
                    Column {
                        objectName: "loginForm_menu"
                        visible: screen.controller.mode === "menu"
                        width: parent.width
                        topPadding: 25
                        spacing: 10
                        LoginButton {
                            objectName: "menuBrowser"
                            width: parent.width
                            text: "через браузер"
                            onClicked: screen.controller.setMode("browser")
                        }
                        LoginButton {
                            objectName: "menuPassword"
                            width: parent.width
                            text: "с помощью пароля"
                            onClicked: screen.controller.setMode("passwd")
                        }
                        LoginButton {
                            objectName: "menuEmail"
                            width: parent.width
                            text: "с Email"
                            onClicked: screen.controller.setMode("email")
                        }
                    }

                    PlainText {
                        objectName: "otherMethodsLink"
                        visible: screen.controller.mode !== "menu"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Вы также можете использовать другие методы авторизации"
                        font.family: Theme.textFont
                        font.pixelSize: 9
                        font.underline: true
                        color: "#676767"
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: screen.controller.setMode("menu")
                        }
                    }
                }
            }
        }
    }
}
