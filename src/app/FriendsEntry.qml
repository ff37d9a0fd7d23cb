import Vokarin.App
import Vokarin.Pages.Friends

// The friends page with its own controller, which goes with it. Loaded by
// address the first time it is shown (see PageArea).
FriendsPage {
    id: page
    required property Controllers controllers
    controller: controllers.friends(page)
}
