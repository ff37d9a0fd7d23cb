// The anime page's loading rules against the real stand-in, with the
// controller the client's own controllers make: which requests go out for
// which page parameters, the cached record first, the episodes and the watch
// button's save, and what becomes of answers that arrive once the page has
// moved on to another anime or is gone.

#include "pagesfixture.h"
#include "standinprocess.h"
#include "ui/pages/anime/animecontroller.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <set>

using standintest::Standin;
using vokarin::AnimeController;

namespace {

const QString id = QStringLiteral("id");
// Long enough for everything else to settle first, short enough to wait for.
constexpr int slowMs = 1500;

enum class Move {
    SameController, ///< the page stays and follows its new parameters
    NextPage,       ///< the page goes and the next anime page comes, as a card opens it
    PageGone,       ///< the page goes and no other anime page comes
};

} // namespace

Q_DECLARE_METATYPE(Move)

class TestAnimeController : public QObject {
    Q_OBJECT

    Standin m_standin;
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<pagestest::Services> m_services;
    // Stands for the page: it owns its controller, which dies with it.
    std::unique_ptr<QObject> m_page;

    vokarin::Store &store() { return m_services->app.store; }
    int requests(const QString &filter) { return int(m_standin.log(filter).size()); }

    AnimeController *showPage()
    {
        m_page = std::make_unique<QObject>();
        AnimeController *c = m_services->controllers.anime(m_page.get());
        c->show();
        return c;
    }

    void writeCache(const QJsonArray &animes)
    {
        QVERIFY(QDir().mkpath(m_data->path() + QStringLiteral("/cache")));
        QFile f(m_data->path() + QStringLiteral("/cache/animes.json"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(animes).toJson());
    }

    QJsonArray cacheFile()
    {
        QFile f(m_data->path() + QStringLiteral("/cache/animes.json"));
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).array() : QJsonArray();
    }

    QJsonObject cachedRecord(double animeId)
    {
        for (const QJsonValue &a : cacheFile())
            if (a[id].toDouble() == animeId)
                return a.toObject();
        return {};
    }

    void delay(const QString &path, int times = -1)
    {
        QJsonObject fault{{"path", path}, {"delayMs", slowMs}};
        if (times > 0)
            fault.insert(QStringLiteral("times"), times);
        m_standin.control("POST", QStringLiteral("faults"), fault);
    }

    void signInDemo()
    {
        vokarin::CookieStore &cookies = m_services->app.cookies;
        QCoro::waitFor(cookies.ready());
        const auto [access, refresh] = m_standin.loginDemo();
        vokarin::SessionCookies::writePair(cookies, QString::fromLatin1(access),
                                           QString::fromLatin1(refresh));
    }

    /// An anime the demo account has a save of, and one it has none of.
    std::pair<double, double> savedAndUnsaved()
    {
        std::set<double> saved;
        for (const QJsonValue &s : m_standin.control("GET", QStringLiteral("saves?username=demo")).array())
            saved.insert(s[QStringLiteral("anime_id")].toDouble());
        double unsaved = 4000;
        while (saved.count(unsaved))
            unsaved += 7;
        return {saved.empty() ? 0 : *saved.begin(), unsaved};
    }

    QJsonArray episodesOf(double animeId)
    {
        return m_standin.get(QStringLiteral("/api/episodes/anime/%1").arg(animeId)).array();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_standin.start(), qPrintable(m_standin.output())); }

    void init()
    {
        m_standin.reset();
        m_data = std::make_unique<QTemporaryDir>();
        m_services = std::make_unique<pagestest::Services>(m_data->path(), m_standin.base());
        m_standin.control("DELETE", QStringLiteral("log"));
    }

    void cleanup()
    {
        m_page.reset();
        // What the page started runs on the services: it ends before they go.
        QVERIFY(m_services->settle());
        m_services.reset();
        m_standin.control("DELETE", QStringLiteral("faults"));
    }

    void loadsTheAnimeAndItsEpisodes()
    {
        store().setPageProps(QJsonObject{{id, 4007}});
        AnimeController *c = showPage();
        QTRY_COMPARE_WITH_TIMEOUT(store().currentAnime()[id].toInt(), 4007, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!c->episodes().isEmpty() && !c->episodesLoading(), 5000);
        QVERIFY(c->episodes().first()[QStringLiteral("number")].isDouble());
        QCOMPARE(requests(QStringLiteral("anime/ids")), 1);
        // The record goes into the anime cache file.
        QTRY_VERIFY_WITH_TIMEOUT(!cacheFile().isEmpty(), 5000);
        QCOMPARE(cacheFile().last()[id].toInt(), 4007);
        // Without a session the save request fails: no save, the label reads "Смотреть".
        QTRY_VERIFY_WITH_TIMEOUT(requests(QStringLiteral("episodes/saves/anime/4007")) == 1, 5000);
        QVERIFY(c->save().isNull() || c->save().isUndefined());
        QCOMPARE(c->watchLabel(), QStringLiteral("Смотреть"));
    }

    void currentAnimeSendsNoRequest()
    {
        store().setCurrentAnime(QJsonObject{{id, 4014}});
        store().setPageProps(QJsonObject{{id, 4014}});
        AnimeController *c = showPage();
        QTRY_VERIFY_WITH_TIMEOUT(!c->episodes().isEmpty() && !c->episodesLoading(), 5000);
        QCOMPARE(requests(QStringLiteral("anime/ids")), 0);
        QCOMPARE(requests(QStringLiteral("episodes/anime/4014")), 1);
    }

    void zeroIdLoadsNothing_data()
    {
        QTest::addColumn<QJsonObject>("props");
        QTest::newRow("0") << QJsonObject{{id, 0}};
        QTest::newRow("missing") << QJsonObject{};
    }
    void zeroIdLoadsNothing()
    {
        QFETCH(QJsonObject, props);
        store().setPageProps(props);
        showPage();
        QTest::qWait(300); // nothing may arrive: give a request the time to show up
        QVERIFY(store().currentAnime().isNull());
        QCOMPARE(requests(QStringLiteral("anime/")), 0);
    }

    void cachedRecordFirstThenFresh()
    {
        writeCache(QJsonArray{QJsonObject{{id, 4021}, {QStringLiteral("cached"), true}}});
        m_standin.control("POST", QStringLiteral("faults"),
                          {{"pathPrefix", "/api/anime/ids"}, {"delayMs", 800}});
        store().setPageProps(QJsonObject{{id, 4021}});
        showPage();
        QTRY_VERIFY_WITH_TIMEOUT(store().currentAnime()[QStringLiteral("cached")].toBool(), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(store().currentAnime()[QStringLiteral("titles")].isObject(), 5000);
        QVERIFY(!store().currentAnime()[QStringLiteral("cached")].toBool());
        // Once for the cached record, once for the fresh one.
        QTRY_COMPARE_WITH_TIMEOUT(requests(QStringLiteral("episodes/anime/4021")), 2, 5000);
    }

    void failedRequestKeepsTheCachedRecord()
    {
        writeCache(QJsonArray{QJsonObject{{id, 4028}, {QStringLiteral("cached"), true}}});
        m_standin.control("POST", QStringLiteral("faults"),
                          {{"pathPrefix", "/api/anime/ids"}, {"status", 500}});
        store().setPageProps(QJsonObject{{id, 4028}});
        AnimeController *c = showPage();
        QTRY_VERIFY_WITH_TIMEOUT(requests(QStringLiteral("anime/ids")) == 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!c->episodesLoading() && !c->episodes().isEmpty(), 5000);
        QVERIFY(store().currentAnime()[QStringLiteral("cached")].toBool());
    }

    void saveFollowsTheCurrentAnime()
    {
        signInDemo();
        const auto [saved, unsaved] = savedAndUnsaved();
        QVERIFY(saved > 0);
        store().setPageProps(QJsonObject{{id, saved}});
        AnimeController *c = showPage();
        QTRY_COMPARE_WITH_TIMEOUT(c->save()[QStringLiteral("anime_id")].toDouble(), saved, 5000);
        QVERIFY(c->watchLabel() != QStringLiteral("Смотреть"));

        // The next anime has no save: the button must not resume the previous one's.
        store().setPageProps(QJsonObject{{id, unsaved}});
        QTRY_COMPARE_WITH_TIMEOUT(store().currentAnime()[id].toDouble(), unsaved, 5000);
        QVERIFY(c->save().isNull());
        QCOMPARE(c->watchLabel(), QStringLiteral("Смотреть"));
        QTRY_VERIFY_WITH_TIMEOUT(requests(QStringLiteral("episodes/saves/anime/%1").arg(unsaved)) >= 1, 5000);
        QVERIFY(m_services->settle());
        QVERIFY(c->save().isNull());
    }

    // Anime A answers slowly (record, episodes, save); the page moves on
    // before its answers arrive. They must not land on anime B, nor on the
    // store once the page is gone; the fresh record still reaches the cache.
    void answersForAPageThatMovedOnAreDropped_data()
    {
        QTest::addColumn<Move>("move");
        QTest::newRow("same page, new parameters") << Move::SameController;
        QTest::newRow("next anime page") << Move::NextPage;
        QTest::newRow("page gone") << Move::PageGone;
    }
    void answersForAPageThatMovedOnAreDropped()
    {
        QFETCH(Move, move);
        signInDemo();
        const auto [a, b] = savedAndUnsaved();
        QVERIFY(a > 0);
        const QJsonArray episodesOfB = episodesOf(b);
        QVERIFY(!episodesOfB.isEmpty());
        QVERIFY(episodesOfB != episodesOf(a));
        writeCache(QJsonArray{QJsonObject{{id, a}, {QStringLiteral("cached"), true}}});
        delay(QStringLiteral("/api/anime/ids"), 1); // A's record; B's comes at once
        delay(QStringLiteral("/api/episodes/anime/%1").arg(a));
        delay(QStringLiteral("/api/episodes/saves/anime/%1").arg(a));
        m_standin.control("DELETE", QStringLiteral("log"));

        // A's page shows A's cached record and waits for the rest.
        store().setPageProps(QJsonObject{{id, a}});
        AnimeController *c = showPage();
        QTRY_VERIFY_WITH_TIMEOUT(store().currentAnime()[QStringLiteral("cached")].toBool(), 5000);
        // The network layer may send a request twice: at least once each.
        QTRY_VERIFY_WITH_TIMEOUT(requests(QStringLiteral("anime/ids")) >= 1 &&
                                     requests(QStringLiteral("episodes/anime/%1").arg(a)) >= 1 &&
                                     requests(QStringLiteral("episodes/saves/anime/%1").arg(a)) >= 1,
                                 5000);
        QVERIFY(c->episodesLoading());

        switch (move) {
        case Move::SameController:
            store().setPageProps(QJsonObject{{id, b}});
            break;
        case Move::NextPage:
            m_page.reset();
            store().setCurrentAnime(QJsonValue());
            store().navigate(vokarin::page::Anime, QJsonObject{{id, b}});
            c = showPage();
            break;
        case Move::PageGone:
            m_page.reset();
            c = nullptr;
            break;
        }

        const QJsonValue before = store().currentAnime();
        if (c) {
            // B's answers come first: the page shows B.
            QTRY_VERIFY_WITH_TIMEOUT(store().currentAnime()[id].toDouble() == b &&
                                         store().currentAnime()[QStringLiteral("titles")].isObject(),
                                     5000);
            QTRY_VERIFY_WITH_TIMEOUT(!c->episodesLoading(), 5000);
            QCOMPARE(c->episodes(), episodesOfB);
            QTRY_VERIFY_WITH_TIMEOUT(requests(QStringLiteral("episodes/saves/anime/%1").arg(b)) >= 1, 5000);
        }
        QSignalSpy animeChanges(&store(), &vokarin::Store::currentAnimeChanged);

        // Then A's answers arrive.
        QVERIFY(m_services->settle(slowMs + 5000));
        QCOMPARE(animeChanges.count(), 0);
        if (c) {
            QCOMPARE(store().currentAnime()[id].toDouble(), b);
            QCOMPARE(c->episodes(), episodesOfB);
            QVERIFY(!c->episodesLoading());
            QVERIFY(c->save().isNull());
            QCOMPARE(c->watchLabel(), QStringLiteral("Смотреть"));
        } else {
            QCOMPARE(store().currentAnime(), before);
            QVERIFY(store().currentAnime()[QStringLiteral("cached")].toBool());
        }
        // A's fresh record still refreshed the anime cache.
        QTRY_VERIFY_WITH_TIMEOUT(cachedRecord(a)[QStringLiteral("titles")].isObject(), 5000);
        QVERIFY(!cachedRecord(a).contains(QStringLiteral("cached")));
    }
};

QTEST_MAIN(TestAnimeController)
#include "tst_animecontroller.moc"
