#include "services/cache/localcache.h"

#include "services/cache/cachefiles.h"
#include "services/cache/cachejson.h"
#include "services/cache/storagelog.h"

Q_LOGGING_CATEGORY(lcStorage, "vokarin.core")

namespace vokarin {

namespace {

// Only the error text travels back to be logged on the UI thread.
using Loaded = LocalCache::Loaded;

// Reads and parses on the worker; the bytes are released there as well.
Loaded load(const CacheFile &file)
{
    ReadResult read = file.read();
    if (!read.ok())
        return {std::nullopt, std::move(read.error)};
    Loaded loaded;
    const QByteArray bytes = std::move(*read.value);
    loaded.value = parseCacheJson(bytes, &loaded.error);
    return loaded;
}

void logLoadFailure(const QString &error)
{
    qCWarning(lcStorage).noquote() << "Ошибка загрузки:" << error;
}

void logWrite(const WriteResult &written)
{
    if (written.ok())
        qCInfo(lcStorage).noquote() << "Данные сохранены!";
    else
        qCWarning(lcStorage).noquote() << "Ошибка сохранения:" << written.error;
}

} // namespace

QCoro::Task<std::optional<QJsonValue>> LocalCache::readCacheFile(QString name)
{
    // Closures are named, never temporaries of a co_await expression: g++ 12
    // destroys those twice.
    auto job = [](const CacheFile &file) { return load(file); };
    auto early = m_prefetched.extract(cacheRelativeName(name).value_or(name));
    QCoro::Task<Loaded> loading =
        early ? std::move(early.mapped()) : m_files.run(std::move(name), std::move(job));
    Loaded loaded = co_await loading;
    if (!loaded.value)
        logLoadFailure(loaded.error);
    co_return std::move(loaded.value);
}

void LocalCache::prefetch(const QString &name)
{
    auto job = [](const CacheFile &file) { return load(file); };
    m_prefetched.insert_or_assign(cacheRelativeName(name).value_or(name), m_files.run(name, std::move(job)));
}

// A read started before a write would hand the old content to a reader
// that asks after it.
void LocalCache::dropPrefetch(const QString &name)
{
    m_prefetched.erase(cacheRelativeName(name).value_or(name));
}

QCoro::Task<void> LocalCache::writeCacheFile(QString name, QJsonValue value)
{
    dropPrefetch(name);
    auto job = [value = std::move(value)](const CacheFile &file) mutable {
        const WriteResult written = file.write(toCacheJson(value));
        value = QJsonValue();
        return written;
    };
    QCoro::Task<WriteResult> writing = m_files.run(std::move(name), std::move(job));
    logWrite(co_await writing);
}

QCoro::Task<void> LocalCache::update(QString name, Change change)
{
    dropPrefetch(name);
    struct Updated {
        std::optional<QString> loadError;
        std::optional<WriteResult> written; ///< none when the change kept the file
    };
    // One job on the file's worker: nothing else reaches the file between
    // the read and the write, and old and new content both end there.
    auto job = [change = std::move(change)](const CacheFile &file) {
        Updated result;
        Loaded current = load(file);
        if (!current.value)
            result.loadError = std::move(current.error);
        std::optional<QJsonValue> next = change(current.value);
        current = Loaded();
        if (next) {
            const QByteArray bytes = toCacheJson(*next);
            next.reset();
            result.written = file.write(bytes);
        }
        return result;
    };
    QCoro::Task<Updated> updating = m_files.run(std::move(name), std::move(job));
    const Updated updated = co_await updating;
    if (updated.loadError)
        logLoadFailure(*updated.loadError);
    if (updated.written)
        logWrite(*updated.written);
}

QCoro::Task<QJsonValue> LocalCache::inspect(QString name, Inspect inspect)
{
    struct Found {
        std::optional<QString> loadError;
        QJsonValue value;
    };
    auto job = [inspect = std::move(inspect)](const CacheFile &file) {
        Found result;
        Loaded content = load(file);
        if (!content.value)
            result.loadError = std::move(content.error);
        result.value = inspect(content.value);
        return result;
    };
    QCoro::Task<Found> finding = m_files.run(std::move(name), std::move(job));
    Found found = co_await finding;
    if (found.loadError)
        logLoadFailure(*found.loadError);
    co_return std::move(found.value);
}

} // namespace vokarin
