// The player screen's controller without a window, made by the client's own
// controllers against the stand-in, its engine on a real mpv without picture:
// which episode and translation it starts with, which resolutions go out and
// in which order, what becomes of a late answer, the player message and its
// timer, the resume, what a provider's addresses may reach, the speed and
// the controls' fade counter.

#include "pagesfixture.h"
#include "standinprocess.h"
#include "ui/pages/player/playercontroller.h"
#include "ui/playback/libmpv.h"
#include "ui/playback/mpvplayer.h"
#include "ui/playback/playbackengine.h"
#include "ui/store/store.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QPointer>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <memory>

using standintest::Standin;
using vokarin::MpvPlayer;
using vokarin::PlaybackEngine;
using vokarin::PlayerController;

namespace {

const QString kId = QStringLiteral("id");
const QString kNumber = QStringLiteral("number");
const QString kTitle = QStringLiteral("title");
const QString kTranslations = QStringLiteral("translations");
const QString kTranslation = QStringLiteral("translation");
const QString kWatchSave = QStringLiteral("watch_save");
const QString kLoading = QStringLiteral("Загрузка...");
const QString kTimeUnknown = QStringLiteral("загрузка...");

// An answer held back this long arrives well after everything else.
constexpr int slowMs = 1500;
// Resolutions and episode lists on loopback.
constexpr int answerMs = 10000;

enum class SaveFor { Nothing, ThisAnime, ThisAnimeAsText, OtherAnime };
enum class QualityBefore { KeptFromLastShowing, None, Another };
// What the viewer does once the episode has played to its end.
enum class AtTheEnd { Waits, PressesEnter, PressesEscape, Seeks, ClicksThePicture, LastEpisode };

} // namespace

Q_DECLARE_METATYPE(SaveFor)
Q_DECLARE_METATYPE(QualityBefore)
Q_DECLARE_METATYPE(AtTheEnd)

class TestPlayerController : public QObject {
    Q_OBJECT

    // Video requests answer 503: enough wherever only requests and the store
    // count. The stand-in with media starts for the one case that plays.
    Standin m_standin;
    std::unique_ptr<Standin> m_mediaStandin;
    Standin *m_current = &m_standin;
    QJsonObject m_scenarios;
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<pagestest::Services> m_services;
    // Stands for the page: it owns its controller and the video surface.
    std::unique_ptr<QObject> m_page;
    QPointer<MpvPlayer> m_player;

    Standin &standin() { return *m_current; }
    vokarin::Store &store() { return m_services->app.store; }

    QJsonObject scenario(const char *name) const { return m_scenarios.value(QLatin1String(name)).toObject(); }
    static double animeOf(const QJsonObject &example) { return example[QStringLiteral("anime")].toDouble(); }

    QJsonObject animeRecord(double anime)
    {
        return standin().get(QStringLiteral("/api/anime/ids?ids=%1").arg(anime)).array().first().toObject();
    }
    QJsonArray episodesOf(double anime)
    {
        return standin().get(QStringLiteral("/api/episodes/anime/%1").arg(anime)).array();
    }
    static QJsonObject episodeNumbered(const QJsonArray &episodes, int number)
    {
        for (const QJsonValue &e : episodes)
            if (e[kNumber].toInt() == number)
                return e.toObject();
        return {};
    }
    static QJsonObject translationTitled(const QJsonValue &episode, const QString &title)
    {
        for (const QJsonValue &item : episode[kTranslations].toArray())
            if (item[kTranslation][kTitle].toString() == title)
                return item[kTranslation].toObject();
        return {};
    }
    static QString firstTranslationTitle(const QJsonValue &episode)
    {
        return episode[kTranslations][0][kTranslation][kTitle].toString();
    }

    // The store as the episode and translation panels leave it: this
    // anime's list, one episode, one translation.
    void holdEpisode(double anime, int number, const QString &title)
    {
        const QJsonArray episodes = episodesOf(anime);
        const QJsonObject episode = episodeNumbered(episodes, number);
        QVERIFY(!episode.isEmpty());
        const QJsonObject translation = translationTitled(episode, title);
        QVERIFY2(!translation.isEmpty(), qPrintable(title));
        store().setCurrentAnime(animeRecord(anime));
        store().setCurrentEpisodes(episodes);
        store().setCurrentEpisode(episode);
        store().setCurrentTranslation(translation);
    }

    // The screen as the page makes it: its controller, and a player for the
    // engine.
    PlayerController *openScreen()
    {
        m_page = std::make_unique<QObject>();
        PlayerController *c = m_services->controllers.player(m_page.get());
        m_player = new MpvPlayer(MpvPlayer::Output::None, m_page.get());
        c->engine()->setPlayer(m_player);
        return c;
    }

    // mpv tells the first values of what is observed once, on its own time;
    // the pause flag comes after the position. Past that, a player without
    // a file says nothing, so the shown position is the engine's own.
    void waitForSurfaceValues()
    {
        QVERIFY(m_player);
        QTRY_VERIFY_WITH_TIMEOUT(!m_player->paused(), 5000);
    }

    void closeScreen()
    {
        m_page.reset();
        QVERIFY(m_services->settle());
    }

    void fault(const QJsonObject &fault) { standin().control("POST", QStringLiteral("faults"), fault); }

    // Requests for exactly `path`.
    int requests(const QString &path)
    {
        int n = 0;
        for (const QJsonValue &entry : standin().log(path))
            n += entry[QStringLiteral("path")].toString() == path ? 1 : 0;
        return n;
    }

    // The uploads requests, which every resolution starts with, in the order
    // they arrived: "anime/episode translation".
    QStringList resolutions()
    {
        QStringList list;
        for (const QJsonValue &entry : standin().log(QStringLiteral("/site/kodik/additional/")))
            list << entry[QStringLiteral("path")].toString().section(QLatin1Char('/'), 4) + QLatin1Char(' ') +
                        entry[QStringLiteral("query")][kTranslation].toString();
        return list;
    }
    static QString resolution(double anime, int episode, const QString &title)
    {
        return QStringLiteral("%1/%2 %3").arg(anime).arg(episode).arg(title);
    }

    // The stand-in with media, started on first use; the services move to it.
    void useMediaStandin()
    {
        if (!m_mediaStandin) {
            m_mediaStandin = std::make_unique<Standin>();
            const QString media = QStringLiteral(PLAYER_MEDIA_DIR);
            QDir().mkpath(media);
            QVERIFY2(m_mediaStandin->start({QStringLiteral("--media"), media,
                                            QStringLiteral("--media-duration"), QStringLiteral("40")}),
                     qPrintable(m_mediaStandin->output()));
            // The first run in a build tree generates the media.
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(media + QStringLiteral("/complete")), 300000);
        }
        closeScreen();
        m_services.reset();
        m_current = m_mediaStandin.get();
        standin().reset();
        m_services = std::make_unique<pagestest::Services>(m_data->path(), standin().base());
    }

    static double mpvSpeed(MpvPlayer *player)
    {
        double speed = -1;
        vokarin::LibMpv::get().get_property(player->handle().get(), "speed", MPV_FORMAT_DOUBLE, &speed);
        return speed;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // mpv refuses to start under a locale that writes numbers otherwise.
        std::setlocale(LC_NUMERIC, "C");
        QVERIFY2(m_standin.start(), qPrintable(m_standin.output()));
        m_scenarios = m_standin.control("GET", QStringLiteral("scenarios")).object();
        QVERIFY(!m_scenarios.isEmpty());
    }

    void init()
    {
        m_current = &m_standin;
        m_standin.reset();
        m_data = std::make_unique<QTemporaryDir>();
        m_services = std::make_unique<pagestest::Services>(m_data->path(), m_standin.base());
    }

    void cleanup()
    {
        // What the screen started runs on the services: it ends before they go.
        closeScreen();
        m_services.reset();
        standin().control("DELETE", QStringLiteral("faults"));
    }

    void openingLoadsTheEpisodesAndChoosesDefaults_data()
    {
        QTest::addColumn<SaveFor>("saveFor");
        QTest::addColumn<int>("savedEpisode");
        // 0: no episode is chosen.
        QTest::addColumn<int>("episode");
        QTest::newRow("no save") << SaveFor::Nothing << 0 << 1;
        QTest::newRow("save of episode 3") << SaveFor::ThisAnime << 3 << 3;
        QTest::newRow("save of another anime") << SaveFor::OtherAnime << 3 << 1;
        QTest::newRow("saved episode not in the list") << SaveFor::ThisAnime << 99 << 0;
    }

    // The store holds no episodes: the list is fetched once, the episode
    // comes from the save or the list, the translation from the preferred
    // order, and the resolution follows with them.
    void openingLoadsTheEpisodesAndChoosesDefaults()
    {
        QFETCH(SaveFor, saveFor);
        QFETCH(int, savedEpisode);
        QFETCH(int, episode);
        const QJsonObject example = scenario("preferredNotFirst");
        const double anime = animeOf(example);
        const QString preferred = example[kTranslation].toString();
        const QJsonArray episodes = episodesOf(anime);
        // The preferred translation is not the service's first.
        QVERIFY(firstTranslationTitle(episodes.first()) != preferred);
        store().setCurrentAnime(animeRecord(anime));
        if (saveFor != SaveFor::Nothing) {
            const double saveAnime = saveFor == SaveFor::OtherAnime ? anime + 7 : anime;
            store().setPageProps(
                QJsonObject{{kId, anime},
                            {kWatchSave, QJsonObject{{QStringLiteral("animeId"), saveAnime},
                                                     {QStringLiteral("episode"), savedEpisode},
                                                     {QStringLiteral("time"), 0}}}});
        }
        standin().control("DELETE", QStringLiteral("log"));

        openScreen()->show();

        QTRY_COMPARE_WITH_TIMEOUT(store().currentEpisodes(), QJsonValue(episodes), answerMs);
        if (episode) {
            QTRY_VERIFY_WITH_TIMEOUT(!resolutions().isEmpty(), answerMs);
            QCOMPARE(store().currentEpisode()[kNumber].toInt(), episode);
            QCOMPARE(store().currentTranslation()[kTitle].toString(), preferred);
        }
        QVERIFY(m_services->settle());
        QCOMPARE(requests(QStringLiteral("/api/episodes/anime/%1").arg(anime)), 1);
        if (episode) {
            QCOMPARE(resolutions(), QStringList{resolution(anime, episode, preferred)});
        } else {
            QVERIFY(store().currentEpisode().isNull());
            QVERIFY(store().currentTranslation().isNull());
            QCOMPARE(resolutions(), QStringList());
        }
    }

    // The list in the store is this anime's: nothing is fetched and the
    // episode and translation chosen with it stay, whatever the save names.
    void openingKeepsTheChoiceMadeWithTheStoredList()
    {
        const double anime = animeOf(scenario("preferredNotFirst"));
        const QJsonArray episodes = episodesOf(anime);
        const QString title = firstTranslationTitle(episodeNumbered(episodes, 2));
        holdEpisode(anime, 2, title);
        store().setPageProps(QJsonObject{{kId, anime},
                                         {kWatchSave, QJsonObject{{QStringLiteral("animeId"), anime},
                                                                  {QStringLiteral("episode"), 3},
                                                                  {QStringLiteral("time"), 0}}}});
        standin().control("DELETE", QStringLiteral("log"));

        openScreen()->show();

        QTRY_VERIFY_WITH_TIMEOUT(store().currentQualities().isArray(), answerMs);
        QVERIFY(m_services->settle());
        QCOMPARE(requests(QStringLiteral("/api/episodes/anime/%1").arg(anime)), 0);
        QCOMPARE(resolutions(), QStringList{resolution(anime, 2, title)});
        QCOMPARE(store().currentEpisode(), QJsonValue(episodeNumbered(episodes, 2)));
        QCOMPARE(store().currentTranslation()[kTitle].toString(), title);
    }

    // Opened for another anime while the store still holds an episode and a
    // translation of the previous one: the first resolution goes out at once
    // with the new anime and the old episode's number and translation's
    // title; once the new list has set the defaults, one follows with them.
    void openingForAnotherAnime()
    {
        const double previous = animeOf(scenario("uploads1080"));
        const QJsonObject example = scenario("preferredNotFirst");
        const double anime = animeOf(example);
        const QString preferred = example[kTranslation].toString();
        const QJsonArray previousEpisodes = episodesOf(previous);
        const QString oldTitle = firstTranslationTitle(episodeNumbered(previousEpisodes, 2));
        QVERIFY(oldTitle != preferred);
        const QJsonObject studioBand = translationTitled(episodesOf(anime).first(), preferred);
        holdEpisode(previous, 2, oldTitle);
        store().setCurrentAnime(animeRecord(anime));
        fault({{"path", QStringLiteral("/api/episodes/anime/%1").arg(anime)}, {"delayMs", slowMs}});
        standin().control("DELETE", QStringLiteral("log"));

        openScreen()->show();

        // At once: the new list has not arrived yet.
        QTRY_COMPARE_WITH_TIMEOUT(resolutions(), QStringList{resolution(anime, 2, oldTitle)}, answerMs);
        QCOMPARE(store().currentEpisodes(), QJsonValue(previousEpisodes));

        QTRY_COMPARE_WITH_TIMEOUT(store().currentTranslation()[kTitle].toString(), preferred, answerMs);
        QCOMPARE(store().currentEpisode()[QStringLiteral("anime_id")].toDouble(), anime);
        QCOMPARE(store().currentEpisode()[kNumber].toInt(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(resolutions().last(), resolution(anime, 1, preferred), answerMs);
        QVERIFY(m_services->settle());
        QCOMPARE(resolutions().first(), resolution(anime, 2, oldTitle));
        QCOMPARE(resolutions().last(), resolution(anime, 1, preferred));
        // What the store holds came from the last one: the new episode in the
        // preferred translation ("k" + its id names the provider's files).
        const QJsonObject old = translationTitled(episodeNumbered(previousEpisodes, 2), oldTitle);
        const QString kept = QStringLiteral("/video/%1/1/k%2/").arg(anime).arg(studioBand[kId].toInt());
        const QString dropped = QStringLiteral("/k%1/").arg(old[kId].toInt());
        const QJsonArray qualities = store().currentQualities().toArray();
        QVERIFY(!qualities.isEmpty());
        QVERIFY(std::any_of(qualities.begin(), qualities.end(), [&](const QJsonValue &quality) {
            return quality[QStringLiteral("src")].toString().contains(kept);
        }));
        for (const QJsonValue &quality : qualities)
            QVERIFY2(!quality[QStringLiteral("src")].toString().contains(dropped),
                     qPrintable(quality[QStringLiteral("src")].toString()));
        // Two resolutions in all: the new defaults, episode and translation,
        // are one choice and start one resolution.
        QCOMPARE(resolutions(),
                 (QStringList{resolution(anime, 2, oldTitle), resolution(anime, 1, preferred)}));
    }

    void nothingToPlay_data()
    {
        QTest::addColumn<bool>("withAnime");
        QTest::newRow("episode list fails") << true;
        QTest::newRow("no anime") << false;
    }

    // Without an episode list (it failed) or without an anime: the store
    // keeps what it had, nothing is resolved or played, the time is unknown
    // and the player says nothing.
    void nothingToPlay()
    {
        QFETCH(bool, withAnime);
        const double anime = animeOf(scenario("kodikOnly"));
        const QString episodesPath = QStringLiteral("/api/episodes/anime/%1").arg(anime);
        if (withAnime) {
            store().setCurrentAnime(animeRecord(anime));
            fault({{"path", episodesPath}, {"status", 500}});
        }
        standin().control("DELETE", QStringLiteral("log"));
        QSignalSpy messages(&store(), &vokarin::Store::playerMessageChanged);

        PlayerController *c = openScreen();
        c->show();

        if (withAnime)
            QTRY_VERIFY_WITH_TIMEOUT(requests(episodesPath) >= 1, answerMs);
        QVERIFY(m_services->settle());
        QVERIFY(store().currentEpisodes().isNull());
        QVERIFY(store().currentEpisode().isNull());
        QVERIFY(store().currentTranslation().isNull());
        QCOMPARE(resolutions(), QStringList());
        QCOMPARE(c->engine()->hlsPlayer(), nullptr);
        QCOMPARE(c->timeText(), kTimeUnknown);
        QCOMPARE(messages.count(), 0);
        QVERIFY(store().playerMessage().isNull());
    }

    // The first answer comes late, after the translation has changed: only
    // the answer for the translation shown is stored.
    void lateAnswerForAnEarlierTranslationIsDropped()
    {
        const double anime = animeOf(scenario("showcase"));
        const QJsonArray episodes = episodesOf(anime);
        const QJsonObject first = episodeNumbered(episodes, 1);
        const QString slow = QStringLiteral("AniDUB");
        const QString shown = QStringLiteral("Studio Band");
        QVERIFY(!translationTitled(first, slow).isEmpty() && !translationTitled(first, shown).isEmpty());
        holdEpisode(anime, 1, slow);
        fault({{"path", QStringLiteral("/site/kodik/additional/%1/1").arg(anime)},
               {"delayMs", slowMs},
               {"times", 1}});
        standin().control("DELETE", QStringLiteral("log"));
        QSignalSpy stored(&store(), &vokarin::Store::currentQualitiesChanged);

        PlayerController *c = openScreen();
        c->show();
        // The slow request has arrived before the second one leaves.
        QTRY_COMPARE_WITH_TIMEOUT(resolutions(), QStringList{resolution(anime, 1, slow)}, answerMs);
        c->selection()->setTranslation(translationTitled(first, shown));

        QTRY_COMPARE_WITH_TIMEOUT(stored.count(), 1, answerMs);
        // The late answer has been delivered and handled.
        QTRY_VERIFY_WITH_TIMEOUT(standin()
                                     .log(QStringLiteral("/site/kodik/additional/"))
                                     .first()
                                     .toObject()
                                     .contains(QStringLiteral("status")),
                                 answerMs);
        QVERIFY(m_services->settle());
        QCOMPARE(stored.count(), 1);
        const QJsonArray qualities = store().currentQualities().toArray();
        QCOMPARE(qualities.size(), 2);
        for (const QJsonValue &quality : qualities)
            QCOMPARE(quality[kTranslation].toString(), shown);
        QCOMPARE(store().currentQuality(), qualities.first());
    }

    // "Загрузка..." with every change of episode or translation; an empty
    // resolution then says that there is nothing to play.
    void loadingMessageWithEveryChange()
    {
        const QJsonObject example = scenario("kodikFails");
        const double anime = animeOf(example);
        const QString title = example[kTranslation].toString();
        holdEpisode(anime, 1, title);
        QString other;
        for (const QJsonValue &item : store().currentEpisode()[kTranslations].toArray())
            if (item[kTranslation][kTitle].toString() != title)
                other = item[kTranslation][kTitle].toString();
        QVERIFY(!other.isEmpty());
        QStringList messages;
        QObject watcher;
        connect(&store(), &vokarin::Store::playerMessageChanged, &watcher,
                [&] { messages << store().playerMessage().toString(); });
        const QString missing = PlayerController::missingSourceMessage;

        PlayerController *c = openScreen();
        c->show();
        QTRY_COMPARE_WITH_TIMEOUT(messages, (QStringList{kLoading, missing}), answerMs);
        QCOMPARE(store().currentQualities(), QJsonValue(QJsonArray()));
        QVERIFY(store().currentQuality().isNull());

        c->selection()->setTranslation(translationTitled(store().currentEpisode(), other));
        QTRY_COMPARE_WITH_TIMEOUT(messages, (QStringList{kLoading, missing, kLoading, missing}), answerMs);

        QVERIFY(c->hasNextEpisode());
        c->playNextEpisode();
        QTRY_COMPARE_WITH_TIMEOUT(
            messages, (QStringList{kLoading, missing, kLoading, missing, kLoading, missing}), answerMs);
        QCOMPARE(store().currentEpisode()[kNumber].toInt(), 2);
    }

    // A message goes 10 s after it was set, whatever is shown by then; a
    // later message does not put that off.
    void messageClearsTenSecondsAfterItWasSet()
    {
        PlayerController *c = openScreen();
        c->show();
        const QString first = QStringLiteral("Первое сообщение");
        const QString second = QStringLiteral("Второе сообщение");
        QElapsedTimer clock;
        QList<QPair<qint64, QString>> changes;
        QObject watcher;
        connect(&store(), &vokarin::Store::playerMessageChanged, &watcher, [&] {
            changes.append({clock.elapsed(), store().playerMessage().toString()});
        });

        clock.start();
        store().setPlayerMessage(first);
        QTest::qWait(4000);
        store().setPlayerMessage(second);

        QTRY_VERIFY_WITH_TIMEOUT(store().playerMessage().toString().isEmpty(),
                                 PlayerController::messageShownMs + 2000);
        QCOMPARE(changes.size(), 3);
        QCOMPARE(changes.at(1).second, second);
        QCOMPARE(changes.at(2).second, QString());
        const qint64 clearedAt = changes.at(2).first;
        QVERIFY2(clearedAt >= PlayerController::messageShownMs - 10 &&
                     clearedAt < PlayerController::messageShownMs + 1500,
                 qPrintable(QString::number(clearedAt)));
    }

    void sourcePlaysOnceAfterResolution_data()
    {
        QTest::addColumn<QualityBefore>("before");
        QTest::newRow("same as the last showing's") << QualityBefore::KeptFromLastShowing;
        QTest::newRow("none") << QualityBefore::None;
        QTest::newRow("another one") << QualityBefore::Another;
    }

    // The store keeps its current quality between showings. Whatever it holds
    // when the screen opens again, the resolved source is played, once.
    void sourcePlaysOnceAfterResolution()
    {
        QFETCH(QualityBefore, before);
        const double anime = animeOf(scenario("showcase"));
        holdEpisode(anime, 1, QStringLiteral("AniDUB"));
        openScreen()->show();
        QTRY_COMPARE_WITH_TIMEOUT(store().currentQualities().toArray().size(), 2, answerMs);
        const QJsonValue resolved = store().currentQualities()[0];
        QCOMPARE(store().currentQuality(), resolved);
        closeScreen();
        if (before == QualityBefore::None)
            store().setCurrentQuality(QJsonValue());
        else if (before == QualityBefore::Another)
            store().setCurrentQuality(store().currentQualities()[1]);
        standin().control("DELETE", QStringLiteral("log"));

        PlayerController *c = openScreen();
        QSignalSpy played(c->engine(), &PlaybackEngine::controlsFadeRequested);
        c->show();

        QTRY_VERIFY_WITH_TIMEOUT(!standin().log(QStringLiteral("/video/")).isEmpty(), answerMs);
        QVERIFY(m_services->settle());
        QCOMPARE(store().currentQuality(), resolved);
        QCOMPARE(played.count(), 1);
        // The stream's playlist, asked for once.
        const QJsonArray video = standin().log(QStringLiteral("/video/"));
        QCOMPARE(video.size(), 1);
        QCOMPARE(video.first()[QStringLiteral("path")].toString(),
                 QUrl(resolved[QStringLiteral("src")].toString()).path());
    }

    void resumeAfterResolution_data()
    {
        QTest::addColumn<SaveFor>("saveFor");
        QTest::addColumn<int>("savedEpisode");
        QTest::addColumn<QJsonValue>("time");
        QTest::addColumn<double>("position");
        // The test puts the screen at 12 s while the answer is on its way:
        // what is not the saved episode of this anime leaves it there.
        QTest::newRow("saved time") << SaveFor::ThisAnime << 1 << QJsonValue(30) << 30.0;
        QTest::newRow("time as text") << SaveFor::ThisAnime << 1 << QJsonValue(QStringLiteral("30")) << 30.0;
        QTest::newRow("anime id as text") << SaveFor::ThisAnimeAsText << 1 << QJsonValue(30) << 30.0;
        QTest::newRow("time not a number")
            << SaveFor::ThisAnime << 1 << QJsonValue(QStringLiteral("abc")) << 0.0;
        QTest::newRow("no time") << SaveFor::ThisAnime << 1 << QJsonValue(QJsonValue::Undefined) << 0.0;
        QTest::newRow("another episode") << SaveFor::ThisAnime << 2 << QJsonValue(30) << 12.0;
        QTest::newRow("another anime") << SaveFor::OtherAnime << 1 << QJsonValue(30) << 12.0;
    }

    // After the resolution of the saved episode the screen goes to the saved
    // time (the shown position follows at once, media or not).
    void resumeAfterResolution()
    {
        QFETCH(SaveFor, saveFor);
        QFETCH(int, savedEpisode);
        QFETCH(QJsonValue, time);
        QFETCH(double, position);
        const QJsonObject example = scenario("uploads1080");
        const double anime = animeOf(example);
        holdEpisode(anime, 1, example[kTranslation].toString());
        QJsonObject save{{QStringLiteral("episode"), savedEpisode}};
        save.insert(QStringLiteral("animeId"), saveFor == SaveFor::OtherAnime ? QJsonValue(anime + 7)
                                               : saveFor == SaveFor::ThisAnimeAsText
                                                   ? QJsonValue(QString::number(anime))
                                                   : QJsonValue(anime));
        if (!time.isUndefined())
            save.insert(QStringLiteral("time"), time);
        store().setPageProps(QJsonObject{{kId, anime}, {kWatchSave, save}});
        fault({{"path", QStringLiteral("/site/kodik/additional/%1/1").arg(anime)},
               {"delayMs", 800},
               {"times", 1}});
        standin().control("DELETE", QStringLiteral("log"));
        PlayerController *c = openScreen();
        waitForSurfaceValues();

        c->show();
        QTRY_COMPARE_WITH_TIMEOUT(resolutions().size(), 1, answerMs);
        c->seekTo(12);
        QCOMPARE(c->engine()->position(), 12.0);

        QTRY_VERIFY_WITH_TIMEOUT(!store().currentQualities().toArray().isEmpty(), answerMs);
        QCOMPARE(c->engine()->position(), position);
    }

    // A provider's address reaches the store, and so the media engine, only
    // when it is a web address; "//host/…" is read as https.
    void onlyWebAddressesAreOffered()
    {
        const QJsonObject example = scenario("kodikOnly");
        const double anime = animeOf(example);
        holdEpisode(anime, 1, example[kTranslation].toString());
        const QString file =
            QStringLiteral("//127.0.0.1:%1/video/%2/1/k1/360/video.mp4").arg(standin().port()).arg(anime);
        const QJsonArray answer{
            QJsonObject{{"quality", 1080}, {"src", "file:///etc/passwd"}, {"srcName", "Kodik"}},
            QJsonObject{{"quality", 720}, {"src", "lavfi://color"}, {"srcName", "Kodik"}},
            QJsonObject{
                {"quality", 576}, {"src", QStringLiteral("edl://https:") + file}, {"srcName", "Kodik"}},
            QJsonObject{{"quality", 480}, {"src", "av://lavfi:testsrc"}, {"srcName", "Kodik"}},
            QJsonObject{{"quality", 360}, {"src", file}, {"srcName", "Kodik"}},
        };
        fault({{"path", QStringLiteral("/site/videos/sources/%1/1").arg(anime)}, {"body", answer}});

        openScreen()->show();

        QTRY_VERIFY_WITH_TIMEOUT(store().currentQualities().isArray(), answerMs);
        const QJsonArray qualities = store().currentQualities().toArray();
        QCOMPARE(qualities.size(), 1);
        QCOMPARE(qualities.first()[QStringLiteral("quality")].toInt(), 360);
        QCOMPARE(qualities.first()[QStringLiteral("src")].toString(), QStringLiteral("https:") + file);
        QCOMPARE(store().currentQuality(), qualities.first());
    }

    void speed_data()
    {
        QTest::addColumn<QList<double>>("speeds");
        QTest::addColumn<bool>("playerLater");
        QTest::addColumn<double>("speed");
        QTest::addColumn<int>("changes");
        QTest::newRow("faster") << QList<double>{1.5} << false << 1.5 << 1;
        QTest::newRow("back to normal") << QList<double>{1.5, 1} << false << 1.0 << 2;
        QTest::newRow("same again") << QList<double>{1.5, 1.5} << false << 1.5 << 1;
        QTest::newRow("zero ignored") << QList<double>{1.5, 0} << false << 1.5 << 1;
        QTest::newRow("negative ignored") << QList<double>{1.5, -1} << false << 1.5 << 1;
        QTest::newRow("not a number ignored") << QList<double>{1.5, qQNaN()} << false << 1.5 << 1;
        QTest::newRow("infinity ignored") << QList<double>{1.5, qInf()} << false << 1.5 << 1;
        QTest::newRow("set before the player") << QList<double>{2} << true << 2.0 << 1;
    }

    // The speed reaches the player's playback rate; a value that is not a
    // rate changes nothing.
    void speed()
    {
        QFETCH(QList<double>, speeds);
        QFETCH(bool, playerLater);
        QFETCH(double, speed);
        QFETCH(int, changes);
        m_page = std::make_unique<QObject>();
        PlayerController *c = m_services->controllers.player(m_page.get());
        QCOMPARE(c->speed(), 1.0);
        QSignalSpy changed(c, &PlayerController::speedChanged);
        auto *player = new MpvPlayer(MpvPlayer::Output::None, m_page.get());
        if (!playerLater)
            c->engine()->setPlayer(player);

        for (double s : std::as_const(speeds))
            c->setSpeed(s);
        if (playerLater)
            c->engine()->setPlayer(player);

        QCOMPARE(c->speed(), speed);
        QCOMPARE(changed.count(), changes);
        QTRY_COMPARE_WITH_TIMEOUT(mpvSpeed(player), speed, 5000);
    }

    // While playing, the controls stay fully shown for 2.25 s after the last
    // activity, then fade out over a quarter of a second, and the pointer
    // hides. The pointer moving to a new place shows them again; reported at
    // the same place, it is no activity. Paused, they show and stay.
    void controlsFade()
    {
        useMediaStandin();
        const QJsonObject example = scenario("uploads1080");
        holdEpisode(animeOf(example), 1, example[kTranslation].toString());
        PlayerController *c = openScreen();
        c->show();
        QTRY_VERIFY_WITH_TIMEOUT(c->engine()->position() > 0.5 && !c->engine()->paused(), 30000);

        const QPointF at(200, 150);
        c->pointerAt(at);
        QCOMPARE(c->controlsOpacity(), 1.0);
        QTest::qWait(1200);
        // The same place again does not put the fade off: it comes about a
        // second later, not the whole delay later.
        c->pointerAt(at);
        QElapsedTimer clock;
        clock.start();
        QTRY_VERIFY_WITH_TIMEOUT(c->pointerHidden(), 5000);
        QVERIFY2(clock.elapsed() < PlayerController::fadeDelayMs,
                 qPrintable(QString::number(clock.elapsed())));

        QList<double> opacities;
        QObject watcher;
        connect(c, &PlayerController::controlsOpacityChanged, &watcher,
                [&] { opacities << c->controlsOpacity(); });
        clock.restart();
        c->pointerAt(at + QPointF(1, 0));
        QCOMPARE(c->controlsOpacity(), 1.0);
        QVERIFY(!c->pointerHidden());
        // Two seconds of stillness: fully shown all along.
        QVERIFY(!QTest::qWaitFor([&] { return c->controlsOpacity() < 1; }, 2000));
        QTRY_VERIFY_WITH_TIMEOUT(c->pointerHidden(), 5000);
        QVERIFY2(clock.elapsed() >= PlayerController::fadeDelayMs + PlayerController::fadeOutMs - 50,
                 qPrintable(QString::number(clock.elapsed())));
        // A fade, not a jump: falling steps from fully shown to gone.
        QVERIFY2(opacities.size() >= 4, qPrintable(QString::number(opacities.size())));
        QCOMPARE(opacities.first(), 1.0);
        QCOMPARE(opacities.last(), 0.0);
        QVERIFY(std::is_sorted(opacities.crbegin(), opacities.crend()));

        c->togglePlay();
        QVERIFY(c->engine()->paused());
        QCOMPARE(c->controlsOpacity(), 1.0);
        QVERIFY(!c->pointerHidden());
        // Paused, they stay, well past the delay.
        QVERIFY(!QTest::qWaitFor([&] { return c->controlsOpacity() < 1; }, 3000));
        QVERIFY(c->engine()->paused());
    }

    void endOfEpisode_data()
    {
        QTest::addColumn<AtTheEnd>("then");
        QTest::newRow("waits: the next one starts") << AtTheEnd::Waits;
        QTest::newRow("Enter starts it at once") << AtTheEnd::PressesEnter;
        QTest::newRow("Escape sets it aside") << AtTheEnd::PressesEscape;
        QTest::newRow("a seek sets it aside") << AtTheEnd::Seeks;
        QTest::newRow("a click on the picture sets it aside") << AtTheEnd::ClicksThePicture;
        QTest::newRow("last episode: nothing offered") << AtTheEnd::LastEpisode;
    }

    // At the end the last picture stays, paused, with the controls shown, the
    // timeline full and no loader; the next episode, when there is one, is
    // offered and starts by itself from its start unless the viewer sets the
    // offer aside.
    void endOfEpisode()
    {
        QFETCH(AtTheEnd, then);
        useMediaStandin();
        const double anime = animeOf(scenario("showcase"));
        const QString title = QStringLiteral("AniDUB");
        const QJsonArray episodes = episodesOf(anime);
        // The first episode whose next one has the translation too, or the
        // last one that has it.
        int number = 0;
        for (const QJsonValue &e : episodes) {
            const int n = e[kNumber].toInt();
            if (translationTitled(e, title).isEmpty())
                continue;
            const bool hasNext = !translationTitled(episodeNumbered(episodes, n + 1), title).isEmpty();
            if ((then == AtTheEnd::LastEpisode) != hasNext && (number == 0 || then == AtTheEnd::LastEpisode))
                number = n;
        }
        QVERIFY(number > 0);
        holdEpisode(anime, number, title);
        PlayerController *c = openScreen();
        QQuickWindow window;
        c->watchWindow(&window);
        c->show();
        PlaybackEngine *engine = c->engine();
        QTRY_VERIFY_WITH_TIMEOUT(engine->position() > 0.5, answerMs);

        c->seekTo(engine->duration() - 1.5);

        QTRY_VERIFY_WITH_TIMEOUT(engine->ended(), answerMs);
        QElapsedTimer sinceTheEnd;
        sinceTheEnd.start();
        QVERIFY(c->paused());
        QVERIFY(!c->loading());
        QTRY_COMPARE(c->controlsOpacity(), 1.0);
        QVERIFY(!c->pointerHidden());
        QCOMPARE(c->playedFraction(), 1.0);
        QVERIFY(c->centreButtons());
        QCOMPARE(c->nextOffered(), then != AtTheEnd::LastEpisode);
        const auto release = [&window](int key) {
            QKeyEvent event(QEvent::KeyRelease, key, Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &event);
        };
        const auto episodeNow = [this] { return store().currentEpisode()[kNumber].toInt(); };

        switch (then) {
        case AtTheEnd::Waits:
            QTRY_COMPARE_WITH_TIMEOUT(episodeNow(), number + 1, PlayerController::nextOfferMs + 3000);
            QVERIFY2(sinceTheEnd.elapsed() >= PlayerController::nextOfferMs - 100,
                     qPrintable(QString::number(sinceTheEnd.elapsed())));
            break;
        case AtTheEnd::PressesEnter:
            release(Qt::Key_Return);
            QCOMPARE(episodeNow(), number + 1);
            break;
        case AtTheEnd::PressesEscape:
            release(Qt::Key_Escape);
            break;
        case AtTheEnd::Seeks:
            c->seekBy(-10);
            break;
        case AtTheEnd::ClicksThePicture:
            c->pictureClicked();
            QVERIFY(engine->paused());
            break;
        case AtTheEnd::LastEpisode:
            break;
        }
        QVERIFY(!c->nextOffered());
        if (then == AtTheEnd::Waits || then == AtTheEnd::PressesEnter) {
            // The next one plays from its start.
            QTRY_VERIFY_WITH_TIMEOUT(!engine->ended() && engine->position() > 0.5 && engine->position() < 5 &&
                                         !engine->paused(),
                                     answerMs);
            return;
        }
        QTest::qWait(PlayerController::nextOfferMs + 500 - int(sinceTheEnd.elapsed()));
        QCOMPARE(episodeNow(), number);
    }

    // After a failure nothing is on its way: the loader stops turning.
    void failureStopsTheLoader()
    {
        useMediaStandin();
        fault({{"pathRegex", "master\\.m3u8$"}, {"status", 404}});
        holdEpisode(animeOf(scenario("showcase")), 1, QStringLiteral("AniDUB"));
        PlayerController *c = openScreen();
        c->show();
        QTRY_COMPARE_WITH_TIMEOUT(store().playerMessage().toString(), PlayerController::networkErrorMessage,
                                  answerMs);
        QCOMPARE(c->engine()->failure(), PlaybackEngine::Failure::Network);
        QTRY_VERIFY(!c->loading());
    }

    // Providers that stop answering hold the episode back no longer than the
    // requests' time limit: their silence is their failure, reported, and
    // the viewer is told there is nothing to play.
    void stalledProviders()
    {
        m_services->app.api.setTimeLimit(700);
        fault({{"pathPrefix", "/site/videos/sources/"}, {"delayMs", 60000}});
        fault({{"pathPrefix", "/site/kodik/additional/"}, {"delayMs", 60000}});
        holdEpisode(animeOf(scenario("showcase")), 1, QStringLiteral("AniDUB"));
        PlayerController *c = openScreen();
        c->show();
        QTRY_COMPARE_WITH_TIMEOUT(store().playerMessage().toString(), PlayerController::missingSourceMessage,
                                  answerMs);
        QVERIFY(!c->loading());
        QTRY_VERIFY_WITH_TIMEOUT(!standin().log(QStringLiteral("/site/reports/catch/")).isEmpty(), answerMs);
    }

    // An episode chosen by default that lists no translation has nothing to
    // play: the translation of the anime before does not stand in for one.
    void defaultEpisodeWithoutTranslations()
    {
        holdEpisode(animeOf(scenario("showcase")), 1, QStringLiteral("AniDUB"));
        const QJsonObject example = scenario("episodeWithoutTranslations");
        const double anime = animeOf(example);
        const int number = example[QStringLiteral("episode")].toInt();
        store().setCurrentAnime(animeRecord(anime));
        store().setPageProps(QJsonObject{{kId, anime},
                                         {kWatchSave, QJsonObject{{QStringLiteral("animeId"), anime},
                                                                  {QStringLiteral("episode"), number}}}});
        PlayerController *c = openScreen();
        c->show();

        QTRY_COMPARE_WITH_TIMEOUT(store().currentEpisode()[kNumber].toInt(), number, answerMs);
        QVERIFY(store().currentTranslation().isNull());
        QCOMPARE(store().playerMessage().toString(), PlayerController::missingSourceMessage);
        QVERIFY(m_services->settle());
        QVERIFY(!c->loading());
        for (const QString &asked : resolutions())
            QVERIFY2(!asked.startsWith(QStringLiteral("%1/%2 ").arg(anime).arg(number)), qPrintable(asked));
    }

    // Full screen belongs to the player: a page that follows it (a deep link
    // may lead there) has its title bar back.
    void fullScreenEndsWithThePlayer()
    {
        PlayerController *c = openScreen();
        c->toggleFullscreen();
        QVERIFY(store().fullscreen());
        m_services->bridge.calls.clear();
        closeScreen();
        QVERIFY(!store().fullscreen());
        QCOMPARE(m_services->bridge.calls, QStringList{QStringLiteral("fullscreen:0")});
    }

    // Keys the open settings menu takes are activity: while a video plays,
    // the menu does not fade away under them.
    void menuKeysKeepTheControlsShown()
    {
        useMediaStandin();
        holdEpisode(animeOf(scenario("showcase")), 1, QStringLiteral("AniDUB"));
        PlayerController *c = openScreen();
        QQuickWindow window;
        c->watchWindow(&window);
        c->show();
        QTRY_VERIFY_WITH_TIMEOUT(c->engine()->position() > 0.5 && !c->engine()->paused(), answerMs);
        c->toggleMenu(QStringLiteral("menu"));
        QElapsedTimer clock;
        clock.start();
        // Three times the fade's delay, a key every half second.
        while (clock.elapsed() < 7000) {
            for (const int key : {Qt::Key_Down, Qt::Key_Up}) {
                QKeyEvent event(QEvent::KeyRelease, key, Qt::NoModifier);
                QCoreApplication::sendEvent(&window, &event);
                QTest::qWait(250);
                QCOMPARE(c->controlsOpacity(), 1.0);
            }
        }
        QVERIFY(!c->settingsMenuState().isEmpty());
    }

    void anotherEpisodeStopsTheOneLeft_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        // The new episode's sources come late (as late as a save's period,
        // on a slow provider), or there are none.
        QTest::newRow("resolution on its way")
            << QJsonObject{{"pathPrefix", "/site/kodik/additional/"}, {"delayMs", 4000}};
        QTest::newRow("no source found")
            << QJsonObject{{"pathRegex", "^/site/(kodik/additional|videos/sources)/"}, {"status", 500}};
    }

    // What played is of the episode left behind: it stops when another is
    // chosen, so that it is neither heard nor saved under the new one's name.
    void anotherEpisodeStopsTheOneLeft()
    {
        QFETCH(QJsonObject, fault);
        useMediaStandin();
        holdEpisode(animeOf(scenario("showcase")), 1, QStringLiteral("AniDUB"));
        PlayerController *c = openScreen();
        c->show();
        QTRY_VERIFY_WITH_TIMEOUT(c->engine()->position() > 1, answerMs);
        this->fault(fault);

        c->playNextEpisode();

        QCOMPARE(store().currentEpisode()[kNumber].toInt(), 2);
        QTRY_VERIFY(m_player->idle());
        QCOMPARE(c->engine()->position(), 0.0);
        QTest::qWait(1000);
        QVERIFY(m_player->idle());
        QCOMPARE(c->engine()->position(), 0.0);
    }
};

QTEST_MAIN(TestPlayerController)
#include "tst_playercontroller.moc"
