// The anime page in a real window under Xvfb against the real stand-in:
// opened from a home card it shows the anime over its poster's tint with its
// episodes and buttons; an episode row opens the player with that episode
// from the start; a banned anime shows the region notice in a restricted
// country; switching quickly from a slow anime to another ends on the other.

#include "pageswindow.h"
#include "standinprocess.h"
#include "ui/pages/anime/averagecolour.h"
#include "ui/theme/fonts.h"

#include <algorithm>

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include "app/qmlmodules.h"

using pagestest::item;
using pagestest::items;
using standintest::Standin;

class TestAnimePage : public QObject {
    Q_OBJECT

    Standin m_standin;
    QTemporaryDir m_data;
    pagestest::PagesWindow m_client{m_data.path()};

    QObject *pageObject(const char *name)
    {
        QQuickItem *page = m_client.find(QStringLiteral("animePage"));
        return page ? page->property(name).value<QObject *>() : nullptr;
    }
    QObject *controller() { return pageObject("controller"); }
    QObject *tint() { return pageObject("posterTint"); }
    bool shown(const QString &name)
    {
        QQuickItem *i = m_client.find(name);
        return i && i->isVisible() && i->opacity() > 0;
    }
    QJsonArray episodesOf(double id)
    {
        return m_standin.get(QStringLiteral("/api/episodes/anime/%1").arg(id)).array();
    }

    void openAnime(double id)
    {
        vokarin::Store &store = m_client.store();
        store.setCurrentAnime(QJsonValue::Null);
        store.setPageProps(QJsonObject{{QStringLiteral("id"), id}});
        store.setPage(QStringLiteral("anime"));
        QTRY_COMPARE_WITH_TIMEOUT(store.currentPage(), QStringLiteral("anime"), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(controller() && controller()->property("hasAnime").toBool(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!items(m_client.root(), QStringLiteral("episodeRow")).isEmpty(), 10000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_standin.start(), qPrintable(m_standin.output()));
        vokarin::Fonts::load(); // as the client does, so the screenshots show its fonts
        m_client.start(m_standin.base());
        QVERIFY(m_client.window());
    }

    void cardOpensTheAnimePage()
    {
        vokarin::Store &store = m_client.store();
        // Every block in place, so no card moves under the pointer.
        QTRY_COMPARE_WITH_TIMEOUT(store.homePageLists().size(), 4, 10000);
        const auto loading = [this] {
            const auto loaders = items(m_client.root(), QStringLiteral("blockLoader"));
            return std::any_of(loaders.cbegin(), loaders.cend(),
                               [](QQuickItem *i) { return i->isVisible(); });
        };
        QTRY_VERIFY_WITH_TIMEOUT(!loading(), 10000);
        // The first card of the top block is that block's first anime.
        const QString top = QStringLiteral("Сейчас смотрят");
        QQuickItem *card =
            item(m_client.find(QStringLiteral("homeBlock_") + top), QStringLiteral("animeCard"));
        QVERIFY(card);
        double id = 0;
        for (const QJsonValue &b : store.homePageLists())
            if (b[QStringLiteral("title")].toString() == top)
                id = b[QStringLiteral("animes")][0][QStringLiteral("id")].toDouble();
        QVERIFY(id > 0);
        m_client.click(item(card, QStringLiteral("cardPictureMouse")));

        // Through the page-loading screen to the anime, fresh from the service.
        QTRY_COMPARE_WITH_TIMEOUT(store.currentPage(), QStringLiteral("anime"), 3000);
        QTRY_COMPARE_WITH_TIMEOUT(store.currentAnime()[QStringLiteral("id")].toDouble(), id, 10000);
        const QJsonObject current = store.currentAnime().toObject();
        QCOMPARE(m_client.find(QStringLiteral("animeTitle"))->property("text").toString(),
                 current[QStringLiteral("titles")][QStringLiteral("russian")].toString());
        QCOMPARE(m_client.find(QStringLiteral("qualityTag"))->property("text").toString(),
                 current[QStringLiteral("uhd")].toBool() ? QStringLiteral("4K") : QStringLiteral("HD"));

        // One row per episode the service lists, once the loader has gone.
        const QJsonArray episodes = episodesOf(id);
        QVERIFY(!episodes.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(m_client.find(QStringLiteral("episodeList"))->property("count").toInt(),
                                  episodes.size(), 10000);
        QVERIFY(!shown(QStringLiteral("episodesLoader")));

        // The tint is the average colour of the poster the relay serves.
        const QString poster = controller()->property("poster").toString();
        QVERIFY(poster.startsWith(m_standin.base() + QStringLiteral("/relay/")));
        QVERIFY(!poster.contains(QStringLiteral("https://")));
        const QImage picture = QImage::fromData(m_standin.get(poster).body);
        QVERIFY(!picture.isNull());
        QTRY_COMPARE_WITH_TIMEOUT(tint()->property("colour").toString(), vokarin::averageColour(picture),
                                  10000);
        QVERIFY(shown(QStringLiteral("animeBackdrop")));

        // Without a session there is no save: the button starts watching.
        QVERIFY(shown(QStringLiteral("watchButton")));
        QCOMPARE(m_client.find(QStringLiteral("watchButton"))->property("text").toString(),
                 QStringLiteral("Смотреть"));
        QVERIFY(shown(QStringLiteral("siteButton")));
        QVERIFY(!shown(QStringLiteral("regionNotice")));
        QTRY_VERIFY_WITH_TIMEOUT(m_client.picturesReady(QStringLiteral("animePoster")), 10000);
        QVERIFY(m_client.screenshot(QStringLiteral("anime.png")));

        // The site button opens the anime on the 4K mirror, outside the program.
        m_client.services().bridge.opened.clear();
        m_client.click(m_client.find(QStringLiteral("siteButton")));
        QCOMPARE(m_client.services().bridge.opened,
                 QStringList{m_standin.base() + QStringLiteral("/4k/anime/%1").arg(id)});

        // The poster opens a full view; a press anywhere on it closes it.
        QVERIFY(!shown(QStringLiteral("posterFullView")));
        m_client.click(m_client.find(QStringLiteral("posterMouse")));
        QTRY_COMPARE(m_client.find(QStringLiteral("posterFullView"))->opacity(), 1.0);
        // The poster shrinks to 0.95 under the pointer only, not over the dim.
        QQuickItem *full = m_client.find(QStringLiteral("fullViewPicture"));
        QTest::mouseMove(m_client.window(), QPoint(10, m_client.window()->height() / 2));
        QTest::qWait(400 /* the 0.3 s transition, and a little */);
        QCOMPARE(full->scale(), 1.0);
        QTest::mouseMove(m_client.window(),
                         full->mapToScene(QPointF(full->width() / 2, full->height() / 2)).toPoint());
        QTRY_COMPARE(full->scale(), 0.95);
        m_client.click(m_client.find(QStringLiteral("posterFullView")));
        QTRY_VERIFY(!shown(QStringLiteral("posterFullView")));
    }

    void episodeRowOpensThePlayer()
    {
        vokarin::Store &store = m_client.store();
        QCOMPARE(store.currentPage(), QStringLiteral("anime"));
        const QJsonValue anime = store.currentAnime();
        const QJsonArray episodes = episodesOf(anime[QStringLiteral("id")].toDouble());
        QVERIFY(episodes.size() >= 2);
        const auto rows = items(m_client.root(), QStringLiteral("episodeRow"));
        m_client.click(rows.at(1));
        QTRY_COMPARE_WITH_TIMEOUT(store.currentPage(), QStringLiteral("player"), 3000);
        const QJsonObject expected{
            {QStringLiteral("id"), anime[QStringLiteral("id")].toDouble()},
            {QStringLiteral("watch_save"),
             QJsonObject{{QStringLiteral("animeId"), anime[QStringLiteral("id")]},
                         {QStringLiteral("episode"), episodes.at(1)[QStringLiteral("number")]},
                         {QStringLiteral("time"), 0}}}};
        QCOMPARE(store.pageProps().toObject(), expected);
        QTRY_VERIFY(m_client.find(QStringLiteral("placeholderPage_player")));
    }

    // A card opens anime A, whose record and episodes answer slowly; before
    // they arrive another card opens B. The page ends on B, and A's late
    // answers change nothing.
    void switchingQuicklyEndsOnTheLastAnime()
    {
        vokarin::Store &store = m_client.store();
        // Two anime of a home block (the anime cache holds both records) whose
        // lists differ in length, so the page shows whose episodes it lists.
        const QJsonArray animes = store.homePageLists().first()[QStringLiteral("animes")].toArray();
        const double a = animes.at(0)[QStringLiteral("id")].toDouble();
        const qsizetype episodesOfA = episodesOf(a).size();
        double b = 0;
        QJsonArray episodesOfB;
        for (qsizetype i = 1; i < animes.size() && b == 0; ++i) {
            episodesOfB = episodesOf(animes.at(i)[QStringLiteral("id")].toDouble());
            if (episodesOfB.size() != episodesOfA)
                b = animes.at(i)[QStringLiteral("id")].toDouble();
        }
        QVERIFY(a > 0 && b > 0);
        m_standin.control("POST", QStringLiteral("faults"),
                          {{"path", "/api/anime/ids"}, {"delayMs", 2500}, {"times", 1}});
        m_standin.control("POST", QStringLiteral("faults"),
                          {{"path", QStringLiteral("/api/episodes/anime/%1").arg(a)}, {"delayMs", 2500}});
        m_standin.control("DELETE", QStringLiteral("log"));

        store.setCurrentAnime(QJsonValue::Null);
        store.navigate(vokarin::page::Anime, QJsonObject{{QStringLiteral("id"), a}});
        // A's requests are out (the network layer may send one twice).
        QTRY_VERIFY_WITH_TIMEOUT(!m_standin.log(QStringLiteral("anime/ids")).isEmpty() &&
                                     !m_standin.log(QStringLiteral("episodes/anime/%1").arg(a)).isEmpty(),
                                 5000);
        QCOMPARE(store.currentAnime()[QStringLiteral("id")].toDouble(), a);

        store.setCurrentAnime(QJsonValue::Null);
        store.navigate(vokarin::page::Anime, QJsonObject{{QStringLiteral("id"), b}});
        QTRY_COMPARE_WITH_TIMEOUT(store.currentPage(), QStringLiteral("anime"), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(store.currentAnime()[QStringLiteral("titles")].isObject() &&
                                     store.currentAnime()[QStringLiteral("id")].toDouble() == b,
                                 5000);
        QTRY_COMPARE_WITH_TIMEOUT(m_client.find(QStringLiteral("episodeList"))->property("count").toInt(),
                                  episodesOfB.size(), 5000);

        // A's answers arrive.
        QVERIFY(m_client.services().settle(10000));
        QCOMPARE(store.currentAnime()[QStringLiteral("id")].toDouble(), b);
        QCOMPARE(m_client.find(QStringLiteral("animeTitle"))->property("text").toString(),
                 store.currentAnime()[QStringLiteral("titles")][QStringLiteral("russian")].toString());
        QCOMPARE(m_client.find(QStringLiteral("episodeList"))->property("count").toInt(), episodesOfB.size());
        QVERIFY(!shown(QStringLiteral("episodesLoader")));
        m_standin.control("DELETE", QStringLiteral("faults"));
    }

    void regionNotice_data()
    {
        QTest::addColumn<QJsonValue>("internetInfo");
        QTest::addColumn<bool>("notice");
        QTest::newRow("ru") << QJsonValue(QJsonObject{{QStringLiteral("country"), QStringLiteral("ru")}})
                            << true;
        QTest::newRow("KZ") << QJsonValue(QJsonObject{{QStringLiteral("country"), QStringLiteral("KZ")}})
                            << true;
        QTest::newRow("FI") << QJsonValue(QJsonObject{{QStringLiteral("country"), QStringLiteral("FI")}})
                            << false;
        QTest::newRow("unknown") << QJsonValue() << false;
    }
    void regionNotice()
    {
        QFETCH(QJsonValue, internetInfo);
        QFETCH(bool, notice);
        const double banned = m_standin.control("GET", QStringLiteral("scenarios"))
                                  .object()[QStringLiteral("banned")][QStringLiteral("anime")]
                                  .toDouble();
        QVERIFY(banned > 0);
        m_client.store().setInternetInfo(internetInfo);
        openAnime(banned);
        QVERIFY(m_client.store().currentAnime()[QStringLiteral("banned")].toBool());
        QTRY_COMPARE(shown(QStringLiteral("regionNotice")), notice);
        QCOMPARE(shown(QStringLiteral("watchButton")), !notice);
        QCOMPARE(shown(QStringLiteral("siteButton")), !notice);
        if (notice && QTest::currentDataTag() == QLatin1String("ru")) {
            QTRY_VERIFY_WITH_TIMEOUT(m_client.picturesReady(QStringLiteral("animePoster")), 10000);
            QVERIFY(m_client.screenshot(QStringLiteral("anime-banned.png")));
        }
        // The episodes stay playable either way.
        m_client.click(items(m_client.root(), QStringLiteral("episodeRow")).first());
        QTRY_COMPARE_WITH_TIMEOUT(m_client.store().currentPage(), QStringLiteral("player"), 3000);
    }

    // From the keyboard: Tab goes from the poster to the two buttons and
    // down the episodes, each with its ring; Enter on the poster opens and
    // closes the full view, Return on an episode plays it from the start.
    void keyboard()
    {
        vokarin::Store &store = m_client.store();
        store.setInternetInfo(QJsonValue());
        // An anime with two episodes at least.
        double id = 0;
        QJsonArray episodes;
        for (const QJsonValue &anime : store.homePageLists().first()[QStringLiteral("animes")].toArray()) {
            id = anime[QStringLiteral("id")].toDouble();
            episodes = episodesOf(id);
            if (episodes.size() >= 2)
                break;
        }
        QVERIFY(episodes.size() >= 2);
        openAnime(id);
        QQuickWindow *window = m_client.window();
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QList<QQuickItem *> rows = items(m_client.root(), QStringLiteral("episodeRow"));
        std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
        const QList<QQuickItem *> order{m_client.find(QStringLiteral("posterBox")),
                                        m_client.find(QStringLiteral("watchButton")),
                                        m_client.find(QStringLiteral("siteButton")), rows.at(0), rows.at(1)};
        const auto ringShown = [](QQuickItem *control) {
            for (QQuickItem *child : control->childItems())
                if (child->objectName() == QLatin1String("focusRing"))
                    return child->isVisible();
            return false;
        };
        for (qsizetype i = 0; i < order.size(); ++i) {
            QTest::keyClick(window, Qt::Key_Tab);
            QVERIFY2(order.at(i)->hasActiveFocus(), qPrintable(QString::number(i)));
            QVERIFY2(ringShown(order.at(i)), qPrintable(QString::number(i)));
        }

        for (int i = 0; i < 4; ++i)
            QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(order.first()->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_Enter);
        QTRY_COMPARE(m_client.find(QStringLiteral("posterFullView"))->opacity(), 1.0);
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_VERIFY(!shown(QStringLiteral("posterFullView")));

        for (int i = 0; i < 4; ++i)
            QTest::keyClick(window, Qt::Key_Tab);
        QVERIFY(rows.at(1)->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(store.currentPage(), QStringLiteral("player"), 3000);
        QCOMPARE(store.pageProps()[QStringLiteral("watch_save")][QStringLiteral("episode")],
                 episodes.at(1)[QStringLiteral("number")]);
    }
};

QTEST_MAIN(TestAnimePage)
#include "tst_animepage.moc"
