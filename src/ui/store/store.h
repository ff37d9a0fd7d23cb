#pragma once

#include "ui/store/page.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace vokarin {

/// Everything more than one screen needs, and which page is on screen. One
/// property per field; every change goes through one of the named actions,
/// applied at once in the order they are called. Records are kept exactly as
/// the service sent them; "none" is a null value.
class Store : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(StoreType)
    QML_UNCREATABLE("The store is created by the application")

    Q_PROPERTY(bool fullscreen READ fullscreen NOTIFY fullscreenChanged)
    Q_PROPERTY(QString currentPage READ currentPage NOTIFY currentPageChanged)
    /// The page on screen as an identifier, for views that compare it.
    Q_PROPERTY(vokarin::page::Id pageId READ pageId NOTIFY currentPageChanged)
    Q_PROPERTY(QString currentPageLoading READ currentPageLoading NOTIFY currentPageLoadingChanged)
    Q_PROPERTY(QJsonValue pageProps READ pageProps NOTIFY pagePropsChanged)
    Q_PROPERTY(QJsonValue currentAnime READ currentAnime NOTIFY currentAnimeChanged)
    Q_PROPERTY(QJsonValue currentEpisodes READ currentEpisodes NOTIFY currentEpisodesChanged)
    Q_PROPERTY(QJsonValue currentEpisode READ currentEpisode NOTIFY currentEpisodeChanged)
    Q_PROPERTY(QJsonValue currentTranslation READ currentTranslation NOTIFY currentTranslationChanged)
    Q_PROPERTY(QJsonValue currentQualities READ currentQualities NOTIFY currentQualitiesChanged)
    Q_PROPERTY(QJsonValue currentQuality READ currentQuality NOTIFY currentQualityChanged)
    Q_PROPERTY(QJsonValue skips READ skips NOTIFY skipsChanged)
    Q_PROPERTY(QJsonValue playerMessage READ playerMessage NOTIFY playerMessageChanged)
    Q_PROPERTY(QJsonArray homePageLists READ homePageLists NOTIFY homePageListsChanged)
    Q_PROPERTY(QJsonValue userInfo READ userInfo NOTIFY userInfoChanged)
    Q_PROPERTY(QJsonValue internetInfo READ internetInfo NOTIFY internetInfoChanged)
    /// How many times the signed-in user replaced the own avatar or banner
    /// in this run: the service keeps their addresses, so the views load
    /// them again when this changes.
    Q_PROPERTY(int pictureRevision READ pictureRevision NOTIFY pictureRevisionChanged)

public:
    /// The page-loading screen's identifier; only the store sets it.
    static inline const QString loadingPage = page::name(page::Loading);

    explicit Store(QObject *parent = nullptr);

    bool fullscreen() const { return m_fullscreen; }
    QString currentPage() const { return m_currentPage; }
    QString currentPageLoading() const { return m_currentPageLoading; }
    /// An unknown page name reads as the home page.
    page::Id pageId() const { return page::fromName(m_currentPage).value_or(page::Index); }
    QJsonValue pageProps() const { return m_pageProps; }
    QJsonValue currentAnime() const { return m_currentAnime; }
    QJsonValue currentEpisodes() const { return m_currentEpisodes; }
    QJsonValue currentEpisode() const { return m_currentEpisode; }
    QJsonValue currentTranslation() const { return m_currentTranslation; }
    QJsonValue currentQualities() const { return m_currentQualities; }
    QJsonValue currentQuality() const { return m_currentQuality; }
    QJsonValue skips() const { return m_skips; }
    QJsonValue playerMessage() const { return m_playerMessage; }
    QJsonArray homePageLists() const { return m_homePageLists; }
    QJsonValue userInfo() const { return m_userInfo; }
    QJsonValue internetInfo() const { return m_internetInfo; }
    int pictureRevision() const { return m_pictureRevision; }

    Q_INVOKABLE void setFullscreen(bool value);
    /// Starts a page switch: the page-loading screen comes on screen.
    Q_INVOKABLE void setPage(const QString &page);
    /// Ends a page switch; only the page-loading screen calls it.
    Q_INVOKABLE void setPage2(const QString &page);
    Q_INVOKABLE void setPageProps(const QJsonValue &props);
    /// Goes to a page: the one way screens ask for another page. With
    /// `props` the page's parameters are replaced first; without, the
    /// current ones stay.
    Q_INVOKABLE void navigate(vokarin::page::Id target);
    Q_INVOKABLE void navigate(vokarin::page::Id target, const QJsonValue &props);
    /// A page's name ("index", "anime", …), for views that name things after it.
    Q_INVOKABLE QString pageName(vokarin::page::Id id) const { return page::name(id); }
    Q_INVOKABLE void setCurrentAnime(const QJsonValue &anime);
    Q_INVOKABLE void setCurrentEpisodes(const QJsonValue &episodes);
    Q_INVOKABLE void setCurrentEpisode(const QJsonValue &episode);
    Q_INVOKABLE void setCurrentTranslation(const QJsonValue &translation);
    Q_INVOKABLE void setCurrentQualities(const QJsonValue &qualities);
    Q_INVOKABLE void setCurrentQuality(const QJsonValue &quality);
    Q_INVOKABLE void setSkips(const QJsonValue &skips);
    Q_INVOKABLE void setPlayerMessage(const QJsonValue &message);
    /// Replaces the block of the same title (moving it to the end) or appends.
    Q_INVOKABLE void addHomeBlock(const QJsonObject &block);
    Q_INVOKABLE void setUserInfo(const QJsonValue &user);
    Q_INVOKABLE void setInternetInfo(const QJsonValue &info);
    Q_INVOKABLE void setPictureRevision(int revision);

Q_SIGNALS:
    void fullscreenChanged();
    void currentPageChanged();
    void currentPageLoadingChanged();
    void pagePropsChanged();
    void currentAnimeChanged();
    void currentEpisodesChanged();
    void currentEpisodeChanged();
    void currentTranslationChanged();
    void currentQualitiesChanged();
    void currentQualityChanged();
    void skipsChanged();
    void playerMessageChanged();
    void homePageListsChanged();
    void userInfoChanged();
    void internetInfoChanged();
    void pictureRevisionChanged();

private:
    bool m_fullscreen = false;
    QString m_currentPage = page::name(page::Index);
    QString m_currentPageLoading = page::name(page::Index);
    QJsonValue m_pageProps = QJsonObject();
    QJsonValue m_currentAnime;
    QJsonValue m_currentEpisodes;
    QJsonValue m_currentEpisode;
    QJsonValue m_currentTranslation;
    QJsonValue m_currentQualities;
    QJsonValue m_currentQuality;
    QJsonValue m_skips;
    QJsonValue m_playerMessage;
    QJsonArray m_homePageLists;
    QJsonValue m_userInfo;
    QJsonValue m_internetInfo;
    int m_pictureRevision = 0;
};

/// Makes the application's store the QML singleton `Store` of Vokarin.Store.
/// Set the instance before the first engine that uses it loads.
struct StoreSingleton {
    Q_GADGET
    QML_FOREIGN(vokarin::Store)
    QML_SINGLETON
    QML_NAMED_ELEMENT(Store)
public:
    static void setInstance(Store *store);
    static Store *create(QQmlEngine *, QJSEngine *engine);

private:
    static inline Store *s_instance = nullptr;
};

} // namespace vokarin
