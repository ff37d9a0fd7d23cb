#include "services/catalogue/animerepository.h"

#include "services/api/apiclient.h"
#include "services/cache/localcache.h"
#include "services/cache/recordcaches.h"

#include <QLoggingCategory>

namespace vokarin {

namespace {

Q_LOGGING_CATEGORY(lcCatalogue, "vokarin.catalogue")

bool isNone(const QJsonValue &value)
{
    return value.isNull() || value.isUndefined();
}

} // namespace

QString animeIdText(const QJsonValue &id)
{
    return id.isDouble() ? QString::number(id.toDouble(), 'g', 15) : id.toString();
}

const std::array<AnimeRepository::HomeBlock, AnimeRepository::homeBlockCount> &AnimeRepository::homeBlocks()
{
    static const std::array<HomeBlock, homeBlockCount> table{{
        {QStringLiteral("home_0.json"), QStringLiteral("anime/filter?size=15&page=0&in_rotate=true")},
        {QStringLiteral("home_1.json"), QStringLiteral("anime/filter?size=15&page=0&uhd=true")},
        {QStringLiteral("home_2.json"),
         QStringLiteral("anime/filter?size=15&page=0&score_start=7&status=ongoing&kind=tv")},
        {QStringLiteral("home_3.json"), QStringLiteral("anime/filter?size=15&page=0&score_start=9")},
    }};
    return table;
}

AnimeRepository::AnimeRepository(ApiClient &api, LocalCache &cache, RecordCaches &records)
    : m_api(api)
    , m_cache(cache)
    , m_records(records)
{
}

QCoro::Task<QJsonValue> AnimeRepository::homeBlock(int index, Cached cached)
{
    const HomeBlock &block = homeBlocks().at(std::size_t(index));
    const std::optional<QJsonValue> file = co_await m_cache.readCacheFile(block.cacheFile);
    // The request only after the cache read, so that the cached list never
    // replaces a fresh one of the same call.
    if (cached)
        cached(file && !isNone(*file) ? *file : QJsonValue());
    const ApiResponse response = co_await m_api.get(block.request);
    if (!response.ok()) {
        qCWarning(lcCatalogue).noquote() << block.request << response.error;
        co_return QJsonValue();
    }
    if (isNone(response.data))
        co_return QJsonValue();
    (void)m_cache.writeCacheFile(block.cacheFile, response.data);
    (void)m_records.cacheAnimeList(response.data);
    co_return response.data;
}

QCoro::Task<QJsonValue> AnimeRepository::anime(QJsonValue id, Cached cached)
{
    const QJsonValue record = co_await m_records.findCachedAnime(id);
    if (cached)
        cached(record.isObject() ? record : QJsonValue());
    const QString path = QStringLiteral("anime/ids?ids=") + animeIdText(id);
    const ApiResponse response = co_await m_api.get(path);
    if (!response.ok()) {
        qCWarning(lcCatalogue).noquote() << path << response.error;
        co_return QJsonValue();
    }
    const QJsonValue first = response.data.toArray().first();
    if (!first.isObject())
        co_return QJsonValue();
    (void)m_records.cacheAnime(first);
    co_return first;
}

QCoro::Task<std::optional<QJsonArray>> AnimeRepository::episodes(QJsonValue animeId)
{
    const QString path = QStringLiteral("episodes/anime/") + animeIdText(animeId);
    const ApiResponse response = co_await m_api.get(path);
    if (!response.ok()) {
        qCWarning(lcCatalogue).noquote() << path << response.error;
        co_return std::nullopt;
    }
    co_return response.data.toArray();
}

QCoro::Task<QJsonValue> AnimeRepository::lastSave(QJsonValue animeId)
{
    const QString path =
        QStringLiteral("episodes/saves/anime/") + animeIdText(animeId) + QStringLiteral("?size=1");
    const ApiResponse response = co_await m_api.get(path);
    if (!response.ok())
        co_return QJsonValue();
    const QJsonValue first = response.data.toArray().first();
    co_return first.isObject() ? first : QJsonValue();
}

} // namespace vokarin
