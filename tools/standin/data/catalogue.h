#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrlQuery>

#include <optional>
#include <vector>

namespace standin {

// Absolute addresses on the stand-in (pictures, video) for the data it serves.
struct Urls {
    QString base; // "http://127.0.0.1:47613"

    [[nodiscard]] QString poster(int anime) const;
    [[nodiscard]] QString horizontalPoster(int anime) const;
    [[nodiscard]] QString episodePicture(int anime, int number) const;
    // /video/{anime}/{episode}/{tag}/{quality}/{file}: a rendition playlist
    // ("index.m3u8") or the MP4 ("video.mp4"); the tag names the provider and
    // translation, or a broken source ("x404", "xgarbage", "xsegments").
    [[nodiscard]] QString video(int anime, int episode, const QString &tag, int quality,
                                const QString &file) const;
    // /video/{anime}/{episode}/{tag}/master.m3u8: the whole 360/720/1080 ladder.
    [[nodiscard]] QString master(int anime, int episode, const QString &tag) const;
};

struct Translation {
    int id = 0;
    QString title;
    std::optional<QString> note; // "subtitles", "voice", or absent
};

enum class ProviderMode { Ok, Fail, NotList, Empty };
enum class BrokenMedia { None, Missing, Garbage, SegmentsMissing };

struct Anime {
    int id = 0;
    std::optional<QString> russian;
    QString romaji;
    std::optional<QString> description;
    bool hasPoster = true;
    bool hasHorizontalPoster = true;
    bool uhd = false;
    double score = 0;
    QString rating;
    QList<int> genres; // indices into words::genres()
    QString season;
    bool banned = false;
    QString status; // "ongoing", "released", "anons"
    QString kind;   // "tv", "movie", "ova", "ona", "special"
    bool inRotate = false;
    int episodeCount = 1;
    QList<int> translations;            // indices into Catalogue::translations(), in the service's order
    QHash<int, QList<int>> uploads;     // translation index -> uploaded qualities
    int lastTranslationEpisodes = 0;    // the last translation covers episodes 1..this (0: all)
    int episodeWithoutTranslations = 0; // this episode lists no translation (0: none)
    bool skipWithoutId = false;
    ProviderMode secondary = ProviderMode::Ok;
    ProviderMode kodik = ProviderMode::Ok;
    bool authOnly = false;                  // the providers answer "only_auth" to a request without a user
    bool onlyAuth1080 = false;              // kodik lists a 1080 entry that is always "only_auth"
    BrokenMedia broken = BrokenMedia::None; // kodik's 720 entry does not play
    int hue = 0;                            // 0..359
    int tone = 0;                           // 0 normal, 1 nearly white, 2 nearly black
};

// The generated catalogue: deterministic, in memory, read-only after start.
class Catalogue {
public:
    explicit Catalogue(QString secondarySourceName);

    [[nodiscard]] const std::vector<Anime> &all() const { return m_anime; }
    [[nodiscard]] const Anime *find(int id) const;
    [[nodiscard]] const QList<Translation> &translations() const { return m_translations; }
    [[nodiscard]] const QString &secondarySourceName() const { return m_secondary; }

    [[nodiscard]] QJsonObject animeJson(const Anime &anime, const Urls &urls) const;
    [[nodiscard]] QJsonObject episodeJson(const Anime &anime, int number, const Urls &urls) const;
    [[nodiscard]] QJsonArray episodesJson(const Anime &anime, const Urls &urls) const;
    // Translation indices that episode `number` lists.
    [[nodiscard]] QList<int> episodeTranslations(const Anime &anime, int number) const;

    // "anime/filter" and "anime/search".
    [[nodiscard]] QList<const Anime *> filter(const QUrlQuery &query) const;
    [[nodiscard]] QList<const Anime *> search(const QString &keyword) const;

    // Uploads of the anime: all, or of one episode and translation title.
    [[nodiscard]] QJsonArray uploads(const Anime &anime, std::optional<int> episode,
                                     const std::optional<QString> &translation, const Urls &urls) const;

    struct ProviderAnswer {
        int status = 200;
        QJsonValue body;
    };
    // "videos/sources": source is the lower-case provider name ("kodik" or
    // the secondary source's name).
    [[nodiscard]] ProviderAnswer sources(const Anime &anime, int episode, const QString &translation,
                                         const QString &source, bool signedIn, const Urls &urls) const;
    [[nodiscard]] QJsonArray skips(const Anime &anime, int episode) const;

    // Named examples of every case the data covers, for tests and people.
    [[nodiscard]] QJsonObject scenarios() const;

private:
    void generate();
    void script();
    int translationIndex(const QString &title) const;

    QString m_secondary;
    QList<Translation> m_translations;
    std::vector<Anime> m_anime;
    QHash<int, int> m_index; // id -> position
    QJsonObject m_scenarios;
};

} // namespace standin
