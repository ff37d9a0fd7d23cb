#pragma once

#include "platform/workers.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// The interface's JSON cache files on disk. The free functions do their disk
// work where they are called; CacheFiles runs them on one worker per file.
namespace vokarin {

/// The outcome of a call on a cache file: its value, or the error text the
/// console shows for it.
template<typename T> struct FileResult {
    std::optional<T> value; ///< set when the call worked
    QString error;          ///< why it failed; empty when it worked

    [[nodiscard]] bool ok() const { return value.has_value(); }
    [[nodiscard]] static FileResult success(T v) { return {std::move(v), {}}; }
    [[nodiscard]] static FileResult failure(QString text) { return {std::nullopt, std::move(text)}; }
};

/// What a write holds when it worked: nothing beyond the fact.
struct Written {};

using ReadResult = FileResult<QByteArray>;
using WriteResult = FileResult<Written>;

/// The application's per-user data folder: the roaming data folder joined
/// with the application identifier; empty when the system has none.
[[nodiscard]] QString applicationDataFolder(const QString &appId);

/// A file name as the interface passes it, cleaned to a path relative to the
/// cache folder ("a/./b.json" → "a/b.json"); none when it is absolute or
/// leads outside the cache folder. Both "/" and "\" separate folders, so a name
/// means the same file on every system.
[[nodiscard]] std::optional<QString> cacheRelativeName(const QString &fileName);

struct CachePath {
    QString path;
    QString error; ///< empty when `path` is usable

    [[nodiscard]] bool ok() const { return error.isEmpty(); }
};

/// The file's path inside `dataFolder`/cache; creates the cache folder.
[[nodiscard]] CachePath cache_file_path(const QString &dataFolder, const QString &fileName);

/// The whole file's bytes, which must be UTF-8 text; a leading byte-order
/// mark is not part of the text and is dropped.
[[nodiscard]] ReadResult read_json(const QString &dataFolder, const QString &fileName);

/// Replaces the file with exactly `bytes`. The new content is written beside
/// the file and renamed over it, so that a crash or power loss leaves either
/// the old file or the new one.
[[nodiscard]] WriteResult write_json(const QString &dataFolder, const QString &fileName,
                                     QByteArrayView bytes);

/// One cache file as a job on its worker reaches it.
class CacheFile {
public:
    CacheFile(QString dataFolder, QString name)
        : m_dataFolder(std::move(dataFolder))
        , m_name(std::move(name))
    {
    }

    [[nodiscard]] const QString &name() const { return m_name; }
    [[nodiscard]] ReadResult read() const { return read_json(m_dataFolder, m_name); }
    [[nodiscard]] WriteResult write(QByteArrayView bytes) const
    {
        return write_json(m_dataFolder, m_name, bytes);
    }

private:
    QString m_dataFolder;
    QString m_name;
};

/// The cache files of one data folder. Every call runs on a worker of its
/// own file, so that calls on one file keep the order in which they were
/// made and the calling thread never waits for a disk. Calls are made from
/// one thread (the UI thread); the object outlives them.
class CacheFiles {
public:
    /// `dataFolder`: the application's per-user data folder (empty when the
    /// system has none: every call then fails with that error).
    explicit CacheFiles(QString dataFolder)
        : m_dataFolder(std::move(dataFolder))
    {
    }
    CacheFiles(const CacheFiles &) = delete;
    CacheFiles &operator=(const CacheFiles &) = delete;

    /// The file's bytes, as read_json reads them.
    [[nodiscard]] QCoro::Task<ReadResult> read(QString name);

    /// Replaces the file with exactly `bytes`, as write_json writes them.
    [[nodiscard]] QCoro::Task<WriteResult> write(QString name, QByteArray bytes);

    /// Runs `job(const CacheFile &)` on the file's worker, in turn with every
    /// other call on that file, and hands its result back. The job is queued
    /// before this returns, on the calling thread: its turn is the order of
    /// the calls, never the order in which other threads get to them. Work that reads,
    /// changes and writes a file runs as one job, so that the content never
    /// travels to the calling thread and back, and nothing else reaches the
    /// file in between.
    template<typename Job>
    [[nodiscard]] auto run(QString name, Job job)
        -> QCoro::Task<std::invoke_result_t<Job &, const CacheFile &>>;

    /// Blocks until every job queued so far has run; for shutting down only.
    /// Their callers resume once the calling thread's queued events are
    /// delivered.
    void finishJobs();

private:
    SerialWorker &workerFor(const QString &fileName);

    QString m_dataFolder;
    // Declared last: destroyed first, each waiting for its jobs to end.
    std::map<QString, std::unique_ptr<SerialWorker>> m_fileWorkers;
};

template<typename Job>
auto CacheFiles::run(QString name, Job job) -> QCoro::Task<std::invoke_result_t<Job &, const CacheFile &>>
{
    using Result = std::invoke_result_t<Job &, const CacheFile &>;
    SerialWorker &worker = workerFor(name);
    // Named, never built inside the co_await: g++ 12 destroys a closure that
    // is a temporary of a co_await expression twice.
    auto work = [file = CacheFile(m_dataFolder, std::move(name)), job = std::move(job)]() mutable {
        return job(std::as_const(file));
    };
    QCoro::Task<Result> done = resultOf(runOn(worker, std::move(work)));
    co_return co_await done;
}

} // namespace vokarin
