/*
 * Turns lookups and merges on the anime and user files into callbacks that LocalCache runs on a
 * file's content. The public methods pick the file and, for lookups, the field; find() then hands
 * a search to inspect(), while cacheOne() and cacheList() hand update() a function from the
 * current list to the new one. Merges work from the content given to the callback, not from a list
 * the caller read earlier.
 */
#include "services/cache/recordcaches.h"

#include "services/cache/localcache.h"
#include "services/cache/recordmerge.h"

namespace vokarin {

namespace {

const QString idField = QStringLiteral("id");

} // namespace

QCoro::Task<QJsonValue> RecordCaches::findCachedAnime(QJsonValue id)
{
    co_return co_await find(animeFile, idField, std::move(id));
}

QCoro::Task<void> RecordCaches::cacheAnime(QJsonValue anime)
{
    co_await cacheOne(animeFile, std::move(anime));
}

QCoro::Task<void> RecordCaches::cacheAnimeList(QJsonValue animes)
{
    co_await cacheList(animeFile, std::move(animes));
}

QCoro::Task<QJsonValue> RecordCaches::findCachedUser(QString key)
{
    const QString field = key.contains(QLatin1Char('-')) ? idField : QStringLiteral("username");
    // Comes after the choice of field, since the move may leave key empty.
    QJsonValue wanted(std::move(key));
    co_return co_await find(userFile, field, std::move(wanted));
}

QCoro::Task<void> RecordCaches::cacheUser(QJsonValue user)
{
    co_await cacheOne(userFile, std::move(user));
}

QCoro::Task<void> RecordCaches::cacheUserList(QJsonValue users)
{
    co_await cacheList(userFile, std::move(users));
}

QCoro::Task<QJsonValue> RecordCaches::find(QString file, QString field, QJsonValue key)
{
    // Named, not a temporary of the co_await: g++ 12 destroys those twice.
    LocalCache::Inspect match = [field, key](const std::optional<QJsonValue> &content) {
        return records::firstMatch(records::listOf(content), field, key);
    };
    co_return co_await m_cache.inspect(std::move(file), std::move(match));
}

QCoro::Task<void> RecordCaches::cacheOne(QString file, QJsonValue record)
{
    // replaced() appends whatever it is given, so a null record would end up as an entry in the
    // file.
    if (record.isNull() || record.isUndefined())
        co_return;
    LocalCache::Change change = [record](const std::optional<QJsonValue> &current) {
        return std::optional<QJsonValue>(records::replaced(records::listOf(current), record, idField));
    };
    co_await m_cache.update(std::move(file), std::move(change));
}

QCoro::Task<void> RecordCaches::cacheList(QString file, QJsonValue list)
{
    // toArray() would turn a non-list into an empty array and start an update that adds nothing.
    if (!list.isArray())
        co_return;
    LocalCache::Change change = [list = list.toArray()](const std::optional<QJsonValue> &current) {
        return std::optional<QJsonValue>(records::withNew(records::listOf(current), list, idField));
    };
    co_await m_cache.update(std::move(file), std::move(change));
}

} // namespace vokarin
