import Vokarin.App
import Vokarin.Pages.Profile

// A profile with its own controller, which goes with it. Loaded by
// address the first time it is shown (see PageArea).
ProfilePage {
    id: page
    required property Controllers controllers
    controller: controllers.profile(page)
}
