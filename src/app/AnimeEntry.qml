import Vokarin.App
import Vokarin.Pages.Anime

// An anime's page with its own controller, which goes with it. Loaded by
// address the first time it is shown (see PageArea).
AnimePage {
    id: page
    required property Controllers controllers
    controller: controllers.anime(page)
}
