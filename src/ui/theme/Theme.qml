pragma Singleton
import QtQuick
import Vokarin.Theme

// The client's one dark theme: palette, fonts, the geometry of the window
// regions and the durations every screen uses.
QtObject {
    // Fonts
    readonly property string textFont: Fonts.text
    readonly property string menuFont: Fonts.menu
    readonly property string iconFont: Fonts.icons
    readonly property int iconSize: 18

    // Palette
    readonly property color text: "#deffffff"          // white at 87 %
    readonly property color window: "#191919"          // window, title bar, navigation, dialogs
    readonly property color pageArea: "#202020"
    readonly property color field: "#111111"           // input fields, image placeholders
    readonly property color black: "#000000"           // card text box, dark buttons, video
    readonly property color hover: "#333333"
    readonly property color light: "#ffffff"
    readonly property color lightAlt: "#eeeeee"        // loader ring, outlines
    readonly property color text2: "#dddddd"
    readonly property color text3: "#cccccc"
    readonly property color text4: "#aaaaaa"
    readonly property color text5: "#999999"
    readonly property color text6: "#777777"
    readonly property color text7: "#555555"
    readonly property color text8: "#444444"
    readonly property color accent: "#ff4a6a"          // logo, login button
    readonly property color cardTag: "#ff0034"
    readonly property color signOut: "#dc143c"
    readonly property color regionBan: "#c92543"
    readonly property color presence: "#73c291"
    readonly property color userTag: "#5e1b2b"
    readonly property color searchMark: "#364cffff"    // #4cffff36 in RGBA order
    readonly property color skipMoment: "#bf9a5e19"    // #9a5e19bf in RGBA order
    readonly property color userBlockHover: "#232323"

    // Window regions
    readonly property int titleBarHeight: 28
    readonly property int titleButtonWidth: 32
    readonly property int titleIconSize: 14
    readonly property int navWidth: 50
    readonly property int navExpandedWidth: 255
    readonly property int navRadius: 12
    readonly property int pageAreaRadius: 18
    readonly property int pagePadding: 35

    // Shared controls
    readonly property int buttonPaddingV: 10
    readonly property int buttonPaddingH: 16
    readonly property real buttonHoverScale: 1.1
    readonly property int fieldPaddingV: 14
    readonly property int fieldPaddingH: 22
    readonly property int pill: 50

    // Animation durations (ms)
    readonly property int transition: 300
    readonly property int titleButtonTransition: 200
    readonly property int navTransition: 300
    readonly property int loaderTurn: 1000
    readonly property int loaderReveal: 2000
    readonly property int logoPulse: 1500
    readonly property int loginFormDelay: 1500
    readonly property int loginFormGrow: 650

}
