/*
 * Loads the recently watched anime afresh on every show(). Each call takes a new number and
 * empties the list; load() then waits for the repository and hands the answer, with that number,
 * to finish(), which fills the list and ends the loading state.
 */
#include "ui/pages/library/librarycontroller.h"

#include "services/catalogue/animerepository.h"

namespace vokarin {

LibraryController::LibraryController(AnimeRepository &animes, QObject *parent)
    : QObject(parent)
    , m_animes(animes)
    , m_shown(QStringLiteral("anime"), {}, RecordList::idOf, this)
{
}

void LibraryController::show()
{
    ++m_showing;
    m_shown.replace(QJsonArray());
    setLoading(true);
    (void)load(QPointer<LibraryController>(this), m_animes, m_showing);
}

QCoro::Task<void> LibraryController::load(QPointer<LibraryController> self, AnimeRepository &animes,
                                          int showing)
{
    const QJsonArray recent = co_await animes.recentlyWatched();
    if (self)
        self->finish(showing, recent);
}

void LibraryController::finish(int showing, const QJsonArray &animes)
{
    // With showings 1 and 2 under way, answer 1 stops here and leaves loading on for 2.
    if (showing != m_showing)
        return;
    m_shown.replace(animes);
    setLoading(false);
}

void LibraryController::setLoading(bool on)
{
    if (on == m_loading)
        return;
    m_loading = on;
    Q_EMIT loadingChanged();
}

} // namespace vokarin
