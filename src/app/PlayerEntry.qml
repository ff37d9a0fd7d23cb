import Vokarin.App
import Vokarin.Pages.Player

// The player with its own controller, which goes with it. Loaded by
// address the first time it is shown (see PageArea).
PlayerPage {
    id: page
    required property Controllers controllers
    controller: controllers.player(page)
}
