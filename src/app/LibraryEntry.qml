import Vokarin.App
import Vokarin.Pages.Library

// The library with its own controller, which goes with it. Loaded by
// address the first time it is shown (see PageArea).
LibraryPage {
    id: page
    required property Controllers controllers
    controller: controllers.library(page)
}
