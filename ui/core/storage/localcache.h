#pragma once

#include "fileturns.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <optional>

class QThreadPool;

namespace vokarin {

class HostBridge;

/// The interface's JSON cache files, reached through the host commands
/// `read_json` and `write_json`. Parsing and writing JSON text happen on
/// `pool`, so that a large file never holds up the UI thread. Failures are
/// written to the console and never shown.
class LocalCache {
public:
    /// Both outlive this object.
    LocalCache(HostBridge &bridge, QThreadPool &pool);

    /// The file's value; none when it is missing, unreadable or not JSON.
    [[nodiscard]] QCoro::Task<std::optional<QJsonValue>> readCacheFile(QString name);

    /// Writes the value as JSON indented by two spaces. Never fails to the
    /// caller: the outcome goes to the console.
    QCoro::Task<void> writeCacheFile(QString name, QJsonValue value);

    /// Gets the new content from the current one (none when unreadable), or
    /// none to leave the file as it is. Runs on the pool.
    using Change = std::function<std::optional<QJsonValue>(const std::optional<QJsonValue> &current)>;
    /// Reads, changes and writes back the file as one turn: two updates of
    /// one file never read before the other has written.
    QCoro::Task<void> update(QString name, Change change);

    /// Picks something out of the file's content on the pool, so that only the
    /// answer comes back to the UI thread.
    using Inspect = std::function<QJsonValue(const std::optional<QJsonValue> &content)>;
    [[nodiscard]] QCoro::Task<QJsonValue> inspect(QString name, Inspect inspect);

private:
    QCoro::Task<void> updateNow(QString name, Change change);
    QCoro::Task<void> write(QJsonObject args);

    HostBridge &m_bridge;
    QThreadPool &m_pool;
    FileTurns m_turns;
};

} // namespace vokarin
