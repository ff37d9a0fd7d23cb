// The home page in a real window under Xvfb against the real stand-in: the
// four blocks from the service and from the cache files, the card grid at
// several widths, the posters from the disk cache, a card opening the anime
// page, and the blocks that keep arriving once the page is gone.

#include "pageswindow.h"
#include "standinprocess.h"
#include "ui/theme/fonts.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include "app/qmlmodules.h"

using pagestest::item;
using pagestest::items;
using standintest::Standin;

namespace {

const QStringList titles{QStringLiteral("Сейчас смотрят"), QStringLiteral("Доступно в 4К"),
                         QStringLiteral("Онгоинги"), QStringLiteral("Лучшее")};

QJsonValue readJson(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).array();
}

} // namespace

class TestHomePage : public QObject {
    Q_OBJECT

    Standin m_standin;
    QTemporaryDir m_data;
    QString m_base;
    pagestest::PagesWindow m_client{m_data.path()};

    void start()
    {
        m_client.start(m_base);
        QVERIFY(m_client.window());
    }

    QQuickItem *block(const QString &title) { return m_client.find(QStringLiteral("homeBlock_") + title); }
    int cards(const QString &title) { return int(items(block(title), QStringLiteral("animeCard")).size()); }
    bool loaderOn(const QString &title)
    {
        return item(block(title), QStringLiteral("blockLoader"))->isVisible();
    }
    bool picturesReady() { return m_client.picturesReady(QStringLiteral("cardImage")); }
    void screenshot(const QString &name) { QVERIFY(m_client.screenshot(name)); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_standin.start(), qPrintable(m_standin.output()));
        vokarin::Fonts::load(); // as the client does, so the screenshots show its fonts
        m_base = m_standin.base();
    }

    // The order matters: each start reads what the one before wrote.
    void firstStartFillsBlocksFromService()
    {
        start();
        const QString cacheDir = m_data.path() + QStringLiteral("/cache/");
        for (const QString &t : titles) {
            QTRY_COMPARE_WITH_TIMEOUT(m_client.store().homePageLists().size(), 4, 10000);
            QTRY_COMPARE_WITH_TIMEOUT(cards(t), 6, 10000); // 1024 px: 3 columns, two rows
            QTRY_VERIFY_WITH_TIMEOUT(!loaderOn(t), 5000);
        }
        QCOMPARE(m_client.store().homePageLists().size(), 4);
        for (int i = 0; i < 4; ++i) {
            const QString file = cacheDir + QStringLiteral("home_%1.json").arg(i);
            QTRY_VERIFY_WITH_TIMEOUT(readJson(file).toArray().size() > 0, 5000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(readJson(cacheDir + QStringLiteral("animes.json")).toArray().size() >= 15,
                                 5000);
        // Exactly the four requests of the table.
        QStringList paths;
        for (const QJsonValue &e : m_standin.log(QStringLiteral("anime/filter")))
            paths << e[QStringLiteral("path")].toString() + QLatin1Char('?') +
                         e[QStringLiteral("query")].toString();
        QCOMPARE(paths.size(), 4);
        // The cached list of block 2 is what the service sent for "uhd=true".
        const QJsonArray uhd = readJson(cacheDir + QStringLiteral("home_1.json")).toArray();
        for (const QJsonValue &a : uhd)
            QVERIFY(a[QStringLiteral("uhd")].toBool());
        QTRY_VERIFY_WITH_TIMEOUT(picturesReady(), 10000);
        screenshot(QStringLiteral("home-1024.png"));
    }

    void widthFollowsTheWindow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("cards");
        QTest::newRow("500") << 500 << 2;
        QTest::newRow("501") << 501 << 4;
        QTest::newRow("1024") << 1024 << 6;
        QTest::newRow("1600") << 1600 << 8;
        QTest::newRow("1920") << 1920 << 10;
    }
    void widthFollowsTheWindow()
    {
        QFETCH(int, width);
        QFETCH(int, cards);
        m_client.window()->resize(width, 900);
        QTRY_COMPARE(this->cards(titles.first()), cards);
        if (width == 1920) {
            QTRY_VERIFY_WITH_TIMEOUT(picturesReady(), 10000);
            screenshot(QStringLiteral("home-1920.png"));
        }
    }

    // What a showing of the page asked for still reaches the store and the
    // cache files when the page is gone before the answers arrive.
    void blocksOutliveThePage()
    {
        const QString cacheDir = m_data.path() + QStringLiteral("/cache/");
        for (int i = 0; i < 4; ++i)
            QFile::remove(cacheDir + QStringLiteral("home_%1.json").arg(i));
        m_standin.control("POST", QStringLiteral("faults"),
                          {{"pathPrefix", "/api/anime/filter"}, {"delayMs", 2000}});
        m_standin.control("DELETE", QStringLiteral("log"));
        start();
        QTRY_COMPARE_WITH_TIMEOUT(m_standin.log(QStringLiteral("anime/filter")).size(), 4, 5000);

        m_client.store().navigate(vokarin::page::Player);
        QTRY_VERIFY(!m_client.find(QStringLiteral("homePage")));
        QCOMPARE(m_client.store().homePageLists().size(), 0);

        QTRY_COMPARE_WITH_TIMEOUT(m_client.store().homePageLists().size(), 4, 10000);
        for (int i = 0; i < 4; ++i) {
            const QString file = cacheDir + QStringLiteral("home_%1.json").arg(i);
            QTRY_VERIFY_WITH_TIMEOUT(readJson(file).toArray().size() > 0, 5000);
        }
        QVERIFY(m_client.services().settle());
        m_standin.control("DELETE", QStringLiteral("faults"));
    }

    void secondStartWithServiceDownShowsCaches()
    {
        const QJsonArray before = m_client.store().homePageLists();
        m_standin.stop();
        start();
        for (const QString &t : titles) {
            QTRY_COMPARE_WITH_TIMEOUT(cards(t), 6, 10000);
        }
        // The requests fail: the loaders keep turning over the cached cards.
        for (const QString &t : titles)
            QTRY_VERIFY(loaderOn(t));
        // The same cards as the first start, and the posters from the disk cache.
        for (const QJsonValue &b : before) {
            bool found = false;
            for (const QJsonValue &c : m_client.store().homePageLists())
                found |= c == b;
            QVERIFY(found);
        }
        QTRY_VERIFY_WITH_TIMEOUT(picturesReady(), 10000);
    }

    void cardOpensAnimePage()
    {
        QQuickItem *card = item(block(titles.first()), QStringLiteral("animeCard"));
        QVERIFY(card);
        // The first card of the block is the block's first anime in the store.
        QJsonValue anime;
        for (const QJsonValue &b : m_client.store().homePageLists())
            if (b[QStringLiteral("title")].toString() == titles.first())
                anime = b[QStringLiteral("animes")].toArray().first();
        QVERIFY(anime[QStringLiteral("id")].toDouble() > 0);
        m_client.store().setCurrentAnime(QJsonObject{{QStringLiteral("id"), 1}});
        m_client.click(item(card, QStringLiteral("cardText")));
        QTRY_COMPARE(m_client.store().currentPageLoading(), QStringLiteral("anime"));
        QVERIFY(m_client.store().currentAnime().isNull());
        QCOMPARE(m_client.store().pageProps().toObject(),
                 (QJsonObject{{QStringLiteral("id"), anime[QStringLiteral("id")].toDouble()}}));
    }
};

QTEST_MAIN(TestHomePage)
#include "tst_homepage.moc"
