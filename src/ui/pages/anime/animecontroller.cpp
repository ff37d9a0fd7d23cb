#include "ui/pages/anime/animecontroller.h"

#include "platform/hostbridge.h"
#include "services/catalogue/animerepository.h"
#include "ui/pages/anime/animepagetext.h"
#include "ui/pages/animetext.h"
#include "ui/pages/pageslog.h"
#include "ui/store/format.h"
#include "ui/store/store.h"

namespace vokarin {

AnimeController::AnimeController(Store &store, AnimeRepository &animes, HostBridge &bridge, Urls urls,
                                 QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_animes(animes)
    , m_bridge(bridge)
    , m_urls(std::move(urls))
{
}

void AnimeController::show()
{
    if (m_shown)
        return;
    m_shown = true;
    connect(&m_store, &Store::pagePropsChanged, this, &AnimeController::onPageProps);
    connect(&m_store, &Store::currentAnimeChanged, this, &AnimeController::onCurrentAnime);
    connect(&m_store, &Store::currentAnimeChanged, this, &AnimeController::animeChanged);
    onPageProps();
    onCurrentAnime();
}

void AnimeController::onPageProps()
{
    const QJsonValue id = m_store.pageProps()[QStringLiteral("id")];
    // 0 counts as no id; the anime already current needs no request.
    if (numberOf(id) == 0)
        return;
    const QJsonValue current = m_store.currentAnime();
    if (current.isObject() && animeId(current) == numberOf(id))
        return;
    (void)loadAnime(QPointer<AnimeController>(this), id);
}

void AnimeController::takeRecord(const QJsonValue &id, const QJsonValue &record)
{
    // A slow answer for the anime asked before must not replace the one the
    // page has moved on to.
    if (record.isObject() && numberOf(m_store.pageProps()[QStringLiteral("id")]) == numberOf(id))
        m_store.setCurrentAnime(record);
}

bool AnimeController::showsAnime(const QJsonValue &id) const
{
    const QJsonValue current = m_store.currentAnime();
    return current.isObject() && current[QStringLiteral("id")] == id;
}

void AnimeController::setEpisodesLoading(bool on)
{
    if (m_episodesLoading == on)
        return;
    m_episodesLoading = on;
    Q_EMIT episodesLoadingChanged();
}

QString AnimeController::watchLabel() const
{
    return vokarin::watchLabel(m_save);
}

bool AnimeController::hasAnime() const
{
    return m_store.currentAnime().isObject();
}

QString AnimeController::poster() const
{
    return relayedPoster(m_urls.corsRelay, m_store.currentAnime());
}

void AnimeController::watch()
{
    openPlayer(watchPageProps(m_store.currentAnime(), m_save));
}

void AnimeController::playEpisode(int index)
{
    if (index >= 0 && index < m_episodes.size())
        openPlayer(episodePageProps(m_store.currentAnime(), m_episodes.at(index)));
}

void AnimeController::openPlayer(const QJsonObject &props)
{
    m_store.navigate(page::Player, props);
}

void AnimeController::openOnSite()
{
    if (!hasAnime())
        return;
    const QJsonValue id = m_store.currentAnime()[QStringLiteral("id")];
    const QString address = m_urls.mirror4k + QStringLiteral("/anime/") + animeIdText(id);
    // A refusal is not shown to the user; the console keeps it.
    const QString error = m_bridge.openExternally(address);
    if (!error.isEmpty())
        qCWarning(lcPages).noquote() << error;
}

void AnimeController::onCurrentAnime()
{
    const QJsonValue current = m_store.currentAnime();
    if (!current.isObject())
        return;
    const QJsonValue id = current[QStringLiteral("id")];
    (void)loadEpisodes(QPointer<AnimeController>(this), id);
    if (id != m_saveFor) {
        m_saveFor = id;
        // The previous anime's save must not resume under this one.
        if (!m_save.isNull()) {
            m_save = QJsonValue();
            Q_EMIT saveChanged();
        }
        (void)loadSave(QPointer<AnimeController>(this), id);
    }
}

// The loaders below start from a living controller and reach the repository
// (which outlives every page) through a reference taken before the first
// await; after an await only `self` is used, and only once checked.

QCoro::Task<void> AnimeController::loadAnime(QPointer<AnimeController> self, QJsonValue id)
{
    AnimeRepository &animes = self->m_animes;
    AnimeRepository::Cached cached = [self, id](const QJsonValue &record) {
        if (self)
            self->takeRecord(id, record);
    };
    const QJsonValue fresh = co_await animes.anime(id, std::move(cached));
    // A page that is gone leaves the current anime alone: the next page sets its own.
    if (self)
        self->takeRecord(id, fresh);
}

QCoro::Task<void> AnimeController::loadEpisodes(QPointer<AnimeController> self, QJsonValue id)
{
    AnimeRepository &animes = self->m_animes;
    self->setEpisodesLoading(true);
    const std::optional<QJsonArray> episodes = co_await animes.episodes(id);
    // The list of an anime the page no longer shows is dropped; the loader
    // keeps turning for the one it shows.
    if (!self || !self->showsAnime(id))
        co_return;
    if (episodes) {
        self->m_episodes = *episodes;
        Q_EMIT self->episodesChanged();
    }
    self->setEpisodesLoading(false);
}

QCoro::Task<void> AnimeController::loadSave(QPointer<AnimeController> self, QJsonValue id)
{
    AnimeRepository &animes = self->m_animes;
    const QJsonValue save = co_await animes.lastSave(id);
    // A failure leaves the button without a save.
    if (!self || self->m_saveFor != id || save.isNull())
        co_return;
    self->m_save = save;
    Q_EMIT self->saveChanged();
}

} // namespace vokarin
