#pragma once

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace vokarin {

class CacheFiles;

/// The interface's JSON cache files. Reading, parsing, changing, serialising
/// and writing a file all happen on that file's worker (see CacheFiles), so
/// that a large file never holds up the UI thread and its content is never
/// copied between threads. Failures are written to the console and never
/// shown.
class LocalCache {
public:
    /// `files` outlives this object.
    explicit LocalCache(CacheFiles &files)
        : m_files(files)
    {
    }

    /// The file's value; none when it is missing, unreadable or not JSON.
    [[nodiscard]] QCoro::Task<std::optional<QJsonValue>> readCacheFile(QString name);

    /// Starts reading the file now, for a `readCacheFile` that comes later:
    /// at start the files of the first screen are read while the interface
    /// loads. The next `readCacheFile` of the name takes this read; a write
    /// or update of the file in between drops it.
    void prefetch(const QString &name);

    /// Writes the value as JSON indented by two spaces. Never fails to the
    /// caller: the outcome goes to the console.
    QCoro::Task<void> writeCacheFile(QString name, QJsonValue value);

    /// Gets the new content from the current one (none when unreadable), or
    /// none to leave the file as it is. Runs on the file's worker.
    using Change = std::function<std::optional<QJsonValue>(const std::optional<QJsonValue> &current)>;
    /// Reads, changes and writes back the file as one turn: two updates of
    /// one file never read before the other has written.
    QCoro::Task<void> update(QString name, Change change);

    /// Picks something out of the file's content on the file's worker, so
    /// that only the answer comes back to the UI thread.
    using Inspect = std::function<QJsonValue(const std::optional<QJsonValue> &content)>;
    [[nodiscard]] QCoro::Task<QJsonValue> inspect(QString name, Inspect inspect);

    /// A file's content as a job on its worker saw it: the value, or why
    /// there is none.
    struct Loaded {
        std::optional<QJsonValue> value;
        QString error;
    };

private:
    void dropPrefetch(const QString &name);

    CacheFiles &m_files;
    std::map<QString, QCoro::Task<Loaded>> m_prefetched;
};

} // namespace vokarin
