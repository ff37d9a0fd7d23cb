import Vokarin.App
import Vokarin.Pages.Search

// The search with its own controller, which goes with it. Loaded by
// address the first time it is shown (see PageArea).
SearchPage {
    id: page
    required property Controllers controllers
    controller: controllers.search(page)
}
