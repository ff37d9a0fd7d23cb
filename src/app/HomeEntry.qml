import Vokarin.App
import Vokarin.Pages.Home

// The home page with its own controller, which goes with it. Loaded by
// address the first time it is shown (see PageArea).
HomePage {
    id: page
    required property Controllers controllers
    controller: controllers.home(page)
}
