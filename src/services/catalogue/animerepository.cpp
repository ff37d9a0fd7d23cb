#include "services/catalogue/animerepository.h"

#include "services/api/apiclient.h"
#include "services/cache/localcache.h"
#include "services/cache/recordcaches.h"

#include <QLoggingCategory>
#include <QStringList>
#include <QUrl>

#include <cmath>

namespace vokarin {

namespace {

Q_LOGGING_CATEGORY(lcCatalogue, "vokarin.catalogue")

bool isNone(const QJsonValue &value)
{
    return value.isNull() || value.isUndefined();
}

// Ids are whole numbers, sent as numbers or, like the pages' other ids, as
// text that reads as one; anything else in the history names no anime.
std::optional<double> readId(const QJsonValue &value)
{
    bool ok = value.isDouble();
    const double n = ok ? value.toDouble() : value.toString().toDouble(&ok);
    if (!ok || !std::isfinite(n) || std::trunc(n) != n)
        return std::nullopt;
    return n;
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
    // An answer that is not a list (a cut or garbled body arrives as text)
    // holds no block: the cards shown and the block's file stay.
    if (!response.data.isArray()) {
        qCWarning(lcCatalogue).noquote() << block.request << "the answer is not a list";
        co_return QJsonValue();
    }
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

QString AnimeRepository::searchRequest(const QString &keyword)
{
    return QStringLiteral("anime/search?keyword=") + QString::fromLatin1(QUrl::toPercentEncoding(keyword)) +
           QStringLiteral("&limit=10&page=0");
}

QCoro::Task<std::optional<QJsonArray>> AnimeRepository::search(QString keyword)
{
    const ApiResponse response = co_await m_api.get(searchRequest(keyword));
    if (!response.ok()) {
        qCWarning(lcCatalogue).noquote() << "anime search failed:" << response.error;
        co_return std::nullopt;
    }
    // Not a list: no answer to the search, so the results shown stay.
    if (!response.data.isArray()) {
        qCWarning(lcCatalogue).noquote() << "anime search: the answer is not a list";
        co_return std::nullopt;
    }
    QJsonArray found;
    QJsonArray cached;
    for (const QJsonValue &anime : response.data.toArray()) {
        if (!anime.isObject())
            continue;
        found.append(anime);
        // A record without an id could never be told apart from another.
        if (!isNone(anime[QStringLiteral("id")]))
            cached.append(anime);
    }
    (void)m_records.cacheAnimeList(cached);
    co_return found;
}

QString AnimeRepository::recentAnimeRequest(const QJsonValue &recently)
{
    QStringList ids;
    for (const QJsonValue &entry : recently.toArray()) {
        if (ids.size() == recentCount)
            break;
        if (const std::optional<double> id = readId(entry))
            ids << QString::number(*id, 'f', 0);
    }
    return QStringLiteral("anime/ids?ids=") + ids.join(QLatin1Char(','));
}

QCoro::Task<QJsonArray> AnimeRepository::recentlyWatched()
{
    const QString historyPath = QStringLiteral("episodes/saves/recently");
    const ApiResponse history = co_await m_api.get(historyPath);
    if (!history.ok()) {
        qCWarning(lcCatalogue).noquote() << historyPath << history.error;
        co_return QJsonArray();
    }
    const QString path = recentAnimeRequest(history.data);
    const ApiResponse answer = co_await m_api.get(path);
    QJsonArray animes;
    if (!answer.ok()) {
        // A failed answer's body is the service's complaint, not anime.
        qCWarning(lcCatalogue).noquote() << path << answer.error;
        co_return animes;
    }
    // An answer that is not a list holds no anime; a card needs a record.
    for (const QJsonValue &anime : answer.data.toArray())
        if (anime.isObject())
            animes.append(anime);
    co_return animes;
}

} // namespace vokarin
