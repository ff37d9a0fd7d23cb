#include "ui/pages/library/librarycontroller.h"

#include "services/catalogue/animerepository.h"

namespace vokarin {

LibraryController::LibraryController(AnimeRepository &animes, QObject *parent)
    : QObject(parent)
    , m_animes(animes)
{
}

void LibraryController::show()
{
    ++m_showing;
    setShown({});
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
    if (showing != m_showing)
        return;
    setShown(animes);
    setLoading(false);
}

void LibraryController::setShown(const QJsonArray &animes)
{
    if (animes == m_shown)
        return;
    m_shown = animes;
    Q_EMIT animesChanged();
}

void LibraryController::setLoading(bool on)
{
    if (on == m_loading)
        return;
    m_loading = on;
    Q_EMIT loadingChanged();
}

} // namespace vokarin
