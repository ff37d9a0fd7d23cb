#pragma once

#include "pagecontext.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace vokarin {

/// The anime page's loading: the store's current anime from the anime cache
/// and then the service, the episode list (local to the page) and the watch
/// button's save. Lives as long as one showing of the page.
class AnimeController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vokarin::PageContext *context READ context WRITE setContext NOTIFY contextChanged REQUIRED)
    Q_PROPERTY(QJsonArray episodes READ episodes NOTIFY episodesChanged)
    Q_PROPERTY(bool episodesLoading READ episodesLoading NOTIFY episodesLoadingChanged)
    Q_PROPERTY(QJsonValue save READ save NOTIFY saveChanged)
    Q_PROPERTY(QString watchLabel READ watchLabel NOTIFY saveChanged)
    Q_PROPERTY(bool hasAnime READ hasAnime NOTIFY animeChanged)
    Q_PROPERTY(QString poster READ poster NOTIFY animeChanged)

public:
    using QObject::QObject;

    PageContext *context() const { return m_context; }
    void setContext(PageContext *context);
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
    void contextChanged();
    void episodesChanged();
    void episodesLoadingChanged();
    void saveChanged();
    void animeChanged();

private:
    static QCoro::Task<void> loadAnime(PageContext *context, QJsonValue id);
    static QCoro::Task<void> loadEpisodes(QPointer<AnimeController> self, PageContext *context, QJsonValue id);
    static QCoro::Task<void> loadSave(QPointer<AnimeController> self, PageContext *context, QJsonValue id);
    void onPageProps();
    void onCurrentAnime();
    void openPlayer(const QJsonObject &props);

    QPointer<PageContext> m_context;
    QJsonArray m_episodes;
    bool m_episodesLoading = false;
    QJsonValue m_save;
    QJsonValue m_saveFor; // the anime id the save was asked for
    bool m_shown = false;
};

} // namespace vokarin
