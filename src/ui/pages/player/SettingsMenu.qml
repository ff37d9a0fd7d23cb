import QtQuick
import Vokarin.Pages.Player

// The settings menu over the video: speed, quality, and the episode and
// translation panels. Shown while the screen's menu state names a page.
Item {
    id: settingsMenu

    required property PlayerController controller
    readonly property PlayerMenu menu: controller.menu
}
