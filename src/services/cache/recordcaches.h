#pragma once

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QString>

namespace vokarin {

class LocalCache;

/// The anime cache ("animes.json") and the user cache ("users.json"): records
/// kept whole as the service sent them, looked up by `id` (users also by
/// `username`). Merges into one file take turns, so merges started together
/// never lose each other's records.
class RecordCaches {
public:
    static inline const QString animeFile = QStringLiteral("animes.json");
    static inline const QString userFile = QStringLiteral("users.json");

    /// `cache` outlives this object.
    explicit RecordCaches(LocalCache &cache)
        : m_cache(cache)
    {
    }

    /// The first cached anime with this `id`; null when there is none.
    [[nodiscard]] QCoro::Task<QJsonValue> findCachedAnime(QJsonValue id);
    /// Refreshes one anime and moves it to the end; null does nothing.
    QCoro::Task<void> cacheAnime(QJsonValue anime);
    /// Puts the anime not held yet in front; held ones stay as they are. A
    /// value that is not a list does nothing.
    QCoro::Task<void> cacheAnimeList(QJsonValue animes);

    /// By `id` when the key holds a "-", else by `username`; null when none.
    [[nodiscard]] QCoro::Task<QJsonValue> findCachedUser(QString key);
    QCoro::Task<void> cacheUser(QJsonValue user);
    QCoro::Task<void> cacheUserList(QJsonValue users);

private:
    [[nodiscard]] QCoro::Task<QJsonValue> find(QString file, QString field, QJsonValue key);
    QCoro::Task<void> cacheOne(QString file, QJsonValue record);
    QCoro::Task<void> cacheList(QString file, QJsonValue list);

    LocalCache &m_cache;
};

} // namespace vokarin
