#pragma once

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vokarin {

class AnimeRepository;
class HostBridge;
class Store;

/// The anime page's loading: the store's current anime from the anime cache
/// and then the service, the episode list (local to the page) and the watch
/// button's save. Lives as long as one showing of the page. Answers that
/// arrive for an anime the page no longer shows, or after the page is gone,
/// are dropped; records from the service still reach the anime cache.
class AnimeController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application's controllers")
    Q_PROPERTY(QJsonArray episodes READ episodes NOTIFY episodesChanged)
    Q_PROPERTY(bool episodesLoading READ episodesLoading NOTIFY episodesLoadingChanged)
    Q_PROPERTY(QJsonValue save READ save NOTIFY saveChanged)
    Q_PROPERTY(QString watchLabel READ watchLabel NOTIFY saveChanged)
    Q_PROPERTY(bool hasAnime READ hasAnime NOTIFY animeChanged)
    Q_PROPERTY(QString poster READ poster NOTIFY animeChanged)

public:
    struct Urls {
        QString corsRelay; ///< prefix that lets posters from other hosts be read
        QString mirror4k;  ///< the 4K mirror, without a trailing "/"
    };

    /// The services outlive this object and what it starts.
    AnimeController(Store &store, AnimeRepository &animes, HostBridge &bridge, Urls urls,
                    QObject *parent = nullptr);

    QJsonArray episodes() const { return m_episodes; }
    bool episodesLoading() const { return m_episodesLoading; }
    QJsonValue save() const { return m_save; }
    QString watchLabel() const;
    /// The store has a current anime to show (else the page shows the loader).
    bool hasAnime() const;
    /// The current anime's poster through the relay; empty without a poster.
    QString poster() const;

    /// Called once the page is shown; follows the store from then on.
    Q_INVOKABLE void show();

    /// The watch button: resumes the save, or starts the player's default.
    Q_INVOKABLE void watch();
    /// Opens the current anime on the 4K mirror site, outside the program.
    Q_INVOKABLE void openOnSite();
    /// Plays the episode at `index` of the list from its beginning.
    Q_INVOKABLE void playEpisode(int index);

Q_SIGNALS:
    void episodesChanged();
    void episodesLoadingChanged();
    void saveChanged();
    void animeChanged();

private:
    static QCoro::Task<void> loadAnime(QPointer<AnimeController> self, QJsonValue id);
    static QCoro::Task<void> loadEpisodes(QPointer<AnimeController> self, QJsonValue id);
    static QCoro::Task<void> loadSave(QPointer<AnimeController> self, QJsonValue id);
    void onPageProps();
    void onCurrentAnime();
    /// A record asked for page id `id`, unless the page has moved on.
    void takeRecord(const QJsonValue &id, const QJsonValue &record);
    [[nodiscard]] bool showsAnime(const QJsonValue &id) const;
    void setEpisodesLoading(bool on);
    void openPlayer(const QJsonObject &props);

    Store &m_store;
    AnimeRepository &m_animes;
    HostBridge &m_bridge;
    const Urls m_urls;
    QJsonArray m_episodes;
    bool m_episodesLoading = false;
    QJsonValue m_save;
    QJsonValue m_saveFor; // the anime id the save was asked for
    bool m_shown = false;
};

} // namespace vokarin
