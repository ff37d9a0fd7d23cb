#pragma once

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace vokarin {

class ApiClient;
class LocalCache;
class RecordCaches;

/// An anime id as it goes into an address: a number without a fraction, or
/// the text as it is.
[[nodiscard]] QString animeIdText(const QJsonValue &id);

/// The catalogue as the pages read it. Where the cache files hold an answer,
/// it comes first and the service is asked only once it is read; what the
/// service sends goes back into the cache files. Failures are written to the
/// console and come back as "none".
///
/// A call may outlive the screen that made it: its cache writes happen all
/// the same, and whether its answers still matter is the caller's decision.
class AnimeRepository {
public:
    /// Where one block of the home page comes from.
    struct HomeBlock {
        QString cacheFile; ///< the service's last list, shown until a fresh one arrives
        QString request;
    };
    static constexpr int homeBlockCount = 4;
    /// The home page's blocks, top to bottom.
    [[nodiscard]] static const std::array<HomeBlock, homeBlockCount> &homeBlocks();

    /// Receives what the cache held, once it is read and just before the
    /// service is asked; null when it held nothing usable.
    using Cached = std::function<void(const QJsonValue &cached)>;

    /// All three outlive this object and every call it starts.
    AnimeRepository(ApiClient &api, LocalCache &cache, RecordCaches &records);
    AnimeRepository(const AnimeRepository &) = delete;
    AnimeRepository &operator=(const AnimeRepository &) = delete;

    /// The anime list of home block `index` (0 … homeBlockCount - 1): the
    /// block's cache file goes to `cached`, then the service's list comes
    /// back and is written to the cache file and merged into the anime cache.
    /// Null when the service gave nothing.
    [[nodiscard]] QCoro::Task<QJsonValue> homeBlock(int index, Cached cached);

    /// One anime by `id`: the anime cache's record goes to `cached` (null
    /// when it has none), then the service's record comes back and refreshes
    /// the anime cache. Null when the service gave no record.
    [[nodiscard]] QCoro::Task<QJsonValue> anime(QJsonValue id, Cached cached);

    /// The episodes of an anime as the service lists them (empty when the
    /// answer is not a list); none when the request fails.
    [[nodiscard]] QCoro::Task<std::optional<QJsonArray>> episodes(QJsonValue animeId);

    /// The user's newest save of an anime; null when there is none. A failed
    /// request counts as none and stays off the console: a signed-out user
    /// has no saves.
    [[nodiscard]] QCoro::Task<QJsonValue> lastSave(QJsonValue animeId);

    /// The address of a search for `keyword`, sent as one query value
    /// whatever it holds.
    [[nodiscard]] static QString searchRequest(const QString &keyword);
    /// At most ten anime matching `keyword` (an empty keyword too); those
    /// with an id go into the anime cache. A list without the entries that
    /// are not anime records; empty when the answer is not a list; none when
    /// the request fails.
    [[nodiscard]] QCoro::Task<std::optional<QJsonArray>> search(QString keyword);

    /// How many of the newest watched anime the library lists.
    static constexpr int recentCount = 15;
    /// The request for the anime of the history `recently`: its first
    /// `recentCount` ids joined by commas. Only whole numbers (or texts that
    /// read as one) are ids; any other entry, or a history that is not a
    /// list, adds none.
    [[nodiscard]] static QString recentAnimeRequest(const QJsonValue &recently);
    /// The anime the user watched last, in the order the service lists them
    /// (records only); empty when either request fails. Nothing is cached.
    /// Once the history has come, its anime are asked for whether or not
    /// anybody still waits.
    [[nodiscard]] QCoro::Task<QJsonArray> recentlyWatched();

private:
    ApiClient &m_api;
    LocalCache &m_cache;
    RecordCaches &m_records;
};

} // namespace vokarin
