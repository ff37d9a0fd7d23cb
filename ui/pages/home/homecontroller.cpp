/*
 * Fills the home page from a fixed table of four blocks: showing the page sends the presence line
 * and starts one coroutine per block. Each coroutine adds its stored list to the store if there is
 * one, then fetches a new list and passes it to the store, the cache file and the record caches.
 * The block's title ties these steps together, as it is both the label and the key of the loading
 * map.
 */
#include "homecontroller.h"

#include "apiclient.h"
#include "localcache.h"
#include "pageslog.h"
#include "presenceupdater.h"
#include "recordcaches.h"
#include "store.h"

#include <QUrl>

namespace vokarin {

// The table is static, so the reference `loadBlock` holds stays valid across its awaits. Titles
// must stay distinct, or two blocks would share one loading flag.
const std::array<HomeController::Block, 4> &HomeController::blocks()
{
    // "4К" in the second title ends with the Cyrillic Ka.
    static const std::array<Block, 4> table{{
        {QStringLiteral("Сейчас смотрят"), QStringLiteral("home_0.json"),
         QStringLiteral("anime/filter?size=15&page=0&in_rotate=true")},
        {QStringLiteral("Доступно в 4К"), QStringLiteral("home_1.json"),
         QStringLiteral("anime/filter?size=15&page=0&uhd=true")},
        {QStringLiteral("Онгоинги"), QStringLiteral("home_2.json"),
         QStringLiteral("anime/filter?size=15&page=0&score_start=7&status=ongoing&kind=tv")},
        {QStringLiteral("Лучшее"), QStringLiteral("home_3.json"),
         QStringLiteral("anime/filter?size=15&page=0&score_start=9")},
    }};
    return table;
}

QString HomeController::presenceState(const QString &webSiteUrl)
{
    // QUrl finds a host only when the address has a scheme; without one the result is just "на ".
    return QStringLiteral("на ") + QUrl(webSiteUrl).host();
}

void HomeController::setContext(PageContext *context)
{
    if (m_context == context)
        return;
    m_context = context;
    Q_EMIT contextChanged();
}

QStringList HomeController::titles() const
{
    QStringList out;
    for (const Block &b : blocks())
        out << b.title;
    return out;
}

void HomeController::show()
{
    if (!m_context)
        return;
    const QString state = presenceState(m_context->urls().webSite);
    (void)m_context->presence().updatePresence(presenceDetails, state);
    for (int i = 0; i < int(blocks().size()); ++i)
        (void)loadBlock(QPointer<HomeController>(this), m_context.data(), i);
}

void HomeController::setLoading(const QString &title, bool on)
{
    // A title not in the map reads as false, so clearing a flag that was never set emits nothing.
    if (m_loading.value(title).toBool() == on)
        return;
    m_loading.insert(title, on);
    Q_EMIT loadingChanged();
}

// Static, with a guarded pointer, so that resuming after the controller is destroyed touches no
// dead object. `index` must be 0 to 3, as the array access is unchecked.
QCoro::Task<void> HomeController::loadBlock(QPointer<HomeController> self, PageContext *context, int index)
{
    // The context outlives the page; `self` may go away at any await.
    const Block &block = blocks()[std::size_t(index)];
    Store &store = context->store();
    const std::optional<QJsonValue> cached = co_await context->cache().readCacheFile(block.cacheFile);
    // An empty list still passes this test and is added as a block without animes.
    if (cached && !cached->isNull() && !cached->isUndefined()) {
        QJsonObject fromCache;
        fromCache.insert(QStringLiteral("title"), block.title);
        fromCache.insert(QStringLiteral("animes"), *cached);
        store.addHomeBlock(fromCache);
    }
    if (self)
        self->setLoading(block.title, true);

    // The request only after the cache read, so the cached list never
    // replaces a fresh one from the same showing.
    const ApiResponse response = co_await context->api().get(block.request);
    if (!response.ok()) {
        qCWarning(lcPages).noquote() << block.request << response.error;
        co_return;
    }
    // A null answer leaves the stored list and its cache file as they were.
    if (response.data.isNull() || response.data.isUndefined())
        co_return;
    QJsonObject fresh;
    fresh.insert(QStringLiteral("title"), block.title);
    fresh.insert(QStringLiteral("animes"), response.data);
    store.addHomeBlock(fresh);
    (void)context->cache().writeCacheFile(block.cacheFile, response.data);
    (void)context->records().cacheAnimeList(response.data);
    if (self)
        self->setLoading(block.title, false);
}

} // namespace vokarin
