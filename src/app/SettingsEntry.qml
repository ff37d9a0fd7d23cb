import Vokarin.App
import Vokarin.Pages.Settings

// The settings with its own controller, which goes with it. Loaded by
// address the first time it is shown (see PageArea).
SettingsPage {
    id: page
    required property Controllers controllers
    controller: controllers.settings(page)
}
