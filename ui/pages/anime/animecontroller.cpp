/*
 * Keeps the anime page in step with the store. Page props with an id lead to loadAnime, which sets
 * the store's current anime; that change leads back here and starts the loading of episodes and
 * save. The loaders are static coroutines that take what they need as arguments, because the
 * controller can be gone before an answer arrives. Playing goes the other way: the props for the
 * player are put into the store, followed by the page name.
 */
#include "animecontroller.h"

#include "animepagetext.h"
#include "animetext.h"
#include "apiclient.h"
#include "hostbridge.h"
#include "pageslog.h"
#include "recordcaches.h"
#include "store.h"

namespace vokarin {

namespace {

// The id as it goes into an address: a number without a fraction, or the text.
QString idText(const QJsonValue &id)
{
    // Fifteen digits keep long ids whole: 12345678 stays "12345678", where the default of six
    // digits would give "1.23457e+07".
    return id.isDouble() ? QString::number(id.toDouble(), 'g', 15) : id.toString();
}

// Ids come as numbers or as text. A missing id or text that is not a number gives 0, which
// onPageProps takes as no id.
double idNumber(const QJsonValue &id)
{
    return id.isString() ? id.toString().toDouble() : id.toDouble();
}

} // namespace

void AnimeController::setContext(PageContext *context)
{
    if (m_context == context)
        return;
    m_context = context;
    Q_EMIT contextChanged();
}

void AnimeController::show()
{
    // A second call would connect everything twice. A call without a context does not set m_shown,
    // so show() can be called again once there is one.
    if (!m_context || m_shown)
        return;
    m_shown = true;
    Store &store = m_context->store();
    connect(&store, &Store::pagePropsChanged, this, &AnimeController::onPageProps);
    connect(&store, &Store::currentAnimeChanged, this, &AnimeController::onCurrentAnime);
    connect(&store, &Store::currentAnimeChanged, this, &AnimeController::animeChanged);
    // The connections report only later changes; what the store already holds is handled by these
    // two calls.
    onPageProps();
    onCurrentAnime();
}

void AnimeController::onPageProps()
{
    Store &store = m_context->store();
    const QJsonValue id = store.pageProps()[QStringLiteral("id")];
    // 0 counts as no id; the anime already current needs no request.
    if (idNumber(id) == 0)
        return;
    const QJsonValue current = store.currentAnime();
    // Compared as numbers, so that "15" in the props matches an anime with the id 15.
    if (current.isObject() && animeId(current) == idNumber(id))
        return;
    (void)loadAnime(m_context.data(), id);
}

QString AnimeController::watchLabel() const
{
    return vokarin::watchLabel(m_save);
}

bool AnimeController::hasAnime() const
{
    return m_context && m_context->store().currentAnime().isObject();
}

QString AnimeController::poster() const
{
    return m_context ? relayedPoster(m_context->urls().corsRelay, m_context->store().currentAnime()) : QString();
}

void AnimeController::watch()
{
    if (m_context)
        openPlayer(watchPageProps(m_context->store().currentAnime(), m_save));
}

void AnimeController::playEpisode(int index)
{
    // The index comes from the view and the list can be replaced by a new answer, so an index
    // outside it is ignored.
    if (m_context && index >= 0 && index < m_episodes.size())
        openPlayer(episodePageProps(m_context->store().currentAnime(), m_episodes.at(index)));
}

// Callers have checked m_context. The props are set before the page, so that whatever reacts to
// the page change finds them in place.
void AnimeController::openPlayer(const QJsonObject &props)
{
    Store &store = m_context->store();
    store.setPageProps(props);
    store.setPage(QStringLiteral("player"));
}

void AnimeController::openOnSite()
{
    if (!m_context || !hasAnime())
        return;
    const QJsonValue id = m_context->store().currentAnime()[QStringLiteral("id")];
    const QString address = m_context->urls().mirror4k + QStringLiteral("/anime/") + idText(id);
    // A refusal is not shown to the user; the console keeps it.
    const QString error = m_context->bridge().openExternally(address);
    if (!error.isEmpty())
        qCWarning(lcPages).noquote() << error;
}

// Can run twice for one anime, as loadAnime may set the cached entry and then the fetched one. The
// episodes are asked for each time, the save only when the id differs from the last one.
void AnimeController::onCurrentAnime()
{
    const QJsonValue current = m_context->store().currentAnime();
    if (!current.isObject())
        return;
    const QJsonValue id = current[QStringLiteral("id")];
    (void)loadEpisodes(QPointer<AnimeController>(this), m_context.data(), id);
    if (id != m_saveFor) {
        // Set before the request starts, because loadSave drops an answer whose id is not the one
        // in m_saveFor.
        m_saveFor = id;
        (void)loadSave(QPointer<AnimeController>(this), m_context.data(), id);
    }
}

// Touches only the context, not the controller, so the store and the cache are still filled when
// the page has closed meanwhile.
QCoro::Task<void> AnimeController::loadAnime(PageContext *context, QJsonValue id)
{
    const QJsonValue cached = co_await context->records().findCachedAnime(id);
    // The cached entry gives the page something to show at once; the request below still runs to
    // refresh it, and if that fails the cached one stays.
    if (cached.isObject())
        context->store().setCurrentAnime(cached);
    const QString path = QStringLiteral("anime/ids?ids=") + idText(id);
    const ApiResponse response = co_await context->api().get(path);
    if (!response.ok()) {
        qCWarning(lcPages).noquote() << path << response.error;
        co_return;
    }
    // The address takes a list of ids, so even one anime comes as an array. An empty array, or
    // data of another type, gives an undefined value and ends here.
    const QJsonValue first = response.data.toArray().first();
    if (!first.isObject())
        co_return;
    context->store().setCurrentAnime(first);
    (void)context->records().cacheAnime(first);
}

QCoro::Task<void> AnimeController::loadEpisodes(QPointer<AnimeController> self, PageContext *context, QJsonValue id)
{
    // Signals only a real change: a load that starts while another is running finds the flag
    // already set.
    if (self && !self->m_episodesLoading) {
        self->m_episodesLoading = true;
        Q_EMIT self->episodesLoadingChanged();
    }
    const QString path = QStringLiteral("episodes/anime/") + idText(id);
    const ApiResponse response = co_await context->api().get(path);
    if (!self)
        co_return;
    // On failure the list from an earlier load stays as it was.
    if (response.ok()) {
        self->m_episodes = response.data.toArray();
        Q_EMIT self->episodesChanged();
    } else {
        qCWarning(lcPages).noquote() << path << response.error;
    }
    self->m_episodesLoading = false;
    Q_EMIT self->episodesLoadingChanged();
}

// An answer counts only while the controller lives and still shows the same anime; after a switch
// m_saveFor holds another id and the late answer is dropped.
QCoro::Task<void> AnimeController::loadSave(QPointer<AnimeController> self, PageContext *context, QJsonValue id)
{
    const QString path = QStringLiteral("episodes/saves/anime/") + idText(id) + QStringLiteral("?size=1");
    const ApiResponse response = co_await context->api().get(path);
    // A failure leaves the button without a save.
    if (!self || !response.ok() || self->m_saveFor != id)
        co_return;
    const QJsonValue first = response.data.toArray().first();
    // An empty answer clears the save to null instead of keeping an old one. The signal also
    // refreshes watchLabel, which is worked out from m_save.
    self->m_save = first.isObject() ? first : QJsonValue();
    Q_EMIT self->saveChanged();
}

} // namespace vokarin
