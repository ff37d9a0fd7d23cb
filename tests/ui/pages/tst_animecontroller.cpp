// The anime page's loading rules against the real stand-in: which requests go
// out for which page parameters, the cached record first, the episodes and
// the watch button's save.

#include "animecontroller.h"
#include "pagesfixture.h"
#include "standinprocess.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using standintest::Standin;
using vokarin::AnimeController;

class TestAnimeController : public QObject {
    Q_OBJECT

    Standin m_standin;
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<pagestest::Services> m_services;

    int requests(const QString &filter) { return int(m_standin.log(filter).size()); }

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
        // Unawaited cache writes finish before the services go.
        m_services->pool.waitForDone();
        QTest::qWait(50);
        m_services.reset();
    }

    void loadsTheAnimeAndItsEpisodes()
    {
        m_services->store.setPageProps(QJsonObject{{QStringLiteral("id"), 4007}});
        AnimeController c;
        c.setContext(&m_services->context);
        c.show();
        QTRY_COMPARE_WITH_TIMEOUT(m_services->store.currentAnime()[QStringLiteral("id")].toInt(), 4007, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!c.episodes().isEmpty() && !c.episodesLoading(), 5000);
        QVERIFY(c.episodes().first()[QStringLiteral("number")].isDouble());
        QCOMPARE(requests(QStringLiteral("anime/ids")), 1);
        // The record goes into the anime cache file.
        QTRY_VERIFY_WITH_TIMEOUT(!cacheFile().isEmpty(), 5000);
        QCOMPARE(cacheFile().last()[QStringLiteral("id")].toInt(), 4007);
        // Without a session the save request fails: no save, the label reads "Смотреть".
        QTRY_VERIFY_WITH_TIMEOUT(requests(QStringLiteral("episodes/saves/anime/4007")) == 1, 5000);
        QVERIFY(c.save().isNull() || c.save().isUndefined());
    }

    void currentAnimeSendsNoRequest()
    {
        m_services->store.setCurrentAnime(QJsonObject{{QStringLiteral("id"), 4014}});
        m_services->store.setPageProps(QJsonObject{{QStringLiteral("id"), 4014}});
        AnimeController c;
        c.setContext(&m_services->context);
        c.show();
        QTRY_VERIFY_WITH_TIMEOUT(!c.episodes().isEmpty() && !c.episodesLoading(), 5000);
        QCOMPARE(requests(QStringLiteral("anime/ids")), 0);
        QCOMPARE(requests(QStringLiteral("episodes/anime/4014")), 1);
    }

    void zeroIdLoadsNothing_data()
    {
        QTest::addColumn<QJsonObject>("props");
        QTest::newRow("0") << QJsonObject{{QStringLiteral("id"), 0}};
        QTest::newRow("missing") << QJsonObject{};
    }
    void zeroIdLoadsNothing()
    {
        QFETCH(QJsonObject, props);
        m_services->store.setPageProps(props);
        AnimeController c;
        c.setContext(&m_services->context);
        c.show();
        QTest::qWait(300); // nothing may arrive: give a request the time to show up
        QVERIFY(m_services->store.currentAnime().isNull());
        QCOMPARE(requests(QStringLiteral("anime/")), 0);
    }

    void cachedRecordFirstThenFresh()
    {
        writeCache(QJsonArray{QJsonObject{{QStringLiteral("id"), 4021}, {QStringLiteral("cached"), true}}});
        m_standin.control("POST", QStringLiteral("faults"),
                          {{"pathPrefix", "/api/anime/ids"}, {"delayMs", 800}});
        m_services->store.setPageProps(QJsonObject{{QStringLiteral("id"), 4021}});
        AnimeController c;
        c.setContext(&m_services->context);
        c.show();
        QTRY_VERIFY_WITH_TIMEOUT(m_services->store.currentAnime()[QStringLiteral("cached")].toBool(), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(m_services->store.currentAnime()[QStringLiteral("titles")].isObject(), 5000);
        QVERIFY(!m_services->store.currentAnime()[QStringLiteral("cached")].toBool());
        // Once for the cached record, once for the fresh one.
        QTRY_COMPARE_WITH_TIMEOUT(requests(QStringLiteral("episodes/anime/4021")), 2, 5000);
        m_standin.control("DELETE", QStringLiteral("faults"));
    }

    void failedRequestKeepsTheCachedRecord()
    {
        writeCache(QJsonArray{QJsonObject{{QStringLiteral("id"), 4028}, {QStringLiteral("cached"), true}}});
        m_standin.control("POST", QStringLiteral("faults"), {{"pathPrefix", "/api/anime/ids"}, {"status", 500}});
        m_services->store.setPageProps(QJsonObject{{QStringLiteral("id"), 4028}});
        AnimeController c;
        c.setContext(&m_services->context);
        c.show();
        QTRY_VERIFY_WITH_TIMEOUT(requests(QStringLiteral("anime/ids")) == 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!c.episodesLoading() && !c.episodes().isEmpty(), 5000);
        QVERIFY(m_services->store.currentAnime()[QStringLiteral("cached")].toBool());
        m_standin.control("DELETE", QStringLiteral("faults"));
    }
};

QTEST_MAIN(TestAnimeController)
#include "tst_animecontroller.moc"
