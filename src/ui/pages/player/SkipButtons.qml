import QtQuick
import Vokarin.Pages.Player

// "Смотреть заставку" and "Пропустить" for the moment the video is near.
Item {
    id: skipButtons

    required property SkipModule module
    // The controls' shown fade counter, clamped: above 0 the buttons stand
    // over the controls and take clicks.
    required property real controlsOpacity
}
