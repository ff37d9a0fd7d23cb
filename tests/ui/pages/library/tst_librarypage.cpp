// The library page in the real client under Xvfb, against the stand-in:
// opened from the side navigation, it shows the anime of the newest saves
// (one just made first) in the order the service lists them, at most
// fifteen; its loader turns while it waits; it stays empty on a failure; and
// leaving it while an answer is on its way harms nothing.

#include "apptestharness.h"
#include "framesdrawn.h"
#include "standinprocess.h"
#include "ui/store/page.h"
#include "ui/theme/fonts.h"
#include "uidriver.h"

#include <QJSValue>
#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "app/qmlmodules.h"

using standintest::Standin;
using vokarin::test::findItem;

namespace {

const QString historyPath = QStringLiteral("/api/episodes/saves/recently");
const QString animesPath = QStringLiteral("/api/anime/ids");
constexpr int slowMs = 1500;

void collect(QQuickItem *root, const QString &name, QList<QQuickItem *> &out)
{
    if (root->objectName() == name)
        out << root;
    for (QQuickItem *child : root->childItems())
        collect(child, name, out);
}

} // namespace

class TestLibraryPage : public QObject {
    Q_OBJECT

    Standin m_standin;
    std::unique_ptr<vokarin::test::AppHarness> m_app;
    QQuickWindow *m_window = nullptr;
    QByteArray m_access;

    vokarin::Store &store() { return m_app->services().store; }
    QQuickItem *find(const QString &name) const { return findItem(m_window->contentItem(), name); }
    QQuickItem *page() const { return find(QStringLiteral("libraryPage")); }

    /// The ids of the cards, in the order they are laid out.
    QList<int> cardIds() const
    {
        QList<QQuickItem *> cards;
        if (QQuickItem *p = page())
            collect(p, QStringLiteral("animeCard"), cards);
        QList<int> ids;
        for (QQuickItem *card : cards)
            ids << card->property("anime").value<QJSValue>().property(QStringLiteral("id")).toInt();
        return ids;
    }
    bool picturesReady() const
    {
        QList<QQuickItem *> images;
        if (QQuickItem *p = page())
            collect(p, QStringLiteral("cardImage"), images);
        for (QQuickItem *i : images)
            if (i->property("status").toInt() != 1) // Image.Ready
                return false;
        return !images.isEmpty();
    }
    bool loaderShown() const { return vokarin::test::shown(find(QStringLiteral("libraryLoader"))); }

    /// What the page should show: the service's anime of the first fifteen
    /// ids of the user's history, as the service lists them.
    QList<int> expectedIds()
    {
        const QJsonArray history = m_standin.get(historyPath, m_access).array();
        QStringList first;
        for (const QJsonValue &id : history)
            if (first.size() < 15)
                first << QString::number(id.toInt());
        QList<int> ids;
        for (const QJsonValue &a :
             m_standin.get(animesPath + QStringLiteral("?ids=") + first.join(',')).array())
            ids << a[QStringLiteral("id")].toInt();
        return ids;
    }

    void save(int anime, int number = 1, int time = 30)
    {
        const QJsonObject body{{QStringLiteral("anime_id"), anime},
                               {QStringLiteral("number"), number},
                               {QStringLiteral("time"), time},
                               {QStringLiteral("duration"), 1400}};
        QCOMPARE(m_standin.postJson(QStringLiteral("/api/episodes/saves/save"), body, m_access).status, 201);
    }

    void fault(const QString &path, QJsonObject how)
    {
        how.insert(QStringLiteral("path"), path);
        m_standin.control("POST", QStringLiteral("faults"), how);
    }

    // A user sees only drawn frames: the click waits for the next one.
    void click(QQuickItem *target)
    {
        QVERIFY(vokarin::test::shown(target));
        vokarin::test::FramesDrawn drawn(m_window);
        m_window->update();
        (void)drawn.wait(2000);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, vokarin::test::centreOf(target));
    }

    // Through the side navigation, as a user goes there; the pointer then
    // leaves it, so that it narrows again.
    void openLibrary()
    {
        QQuickItem *nav = find(QStringLiteral("sideNav"));
        QVERIFY(nav);
        QTest::mouseMove(m_window, QPoint(25, 300));
        QTRY_COMPARE_WITH_TIMEOUT(nav->width(), 255.0, 5000);
        click(find(QStringLiteral("navEntry_my")));
        QTRY_COMPARE_WITH_TIMEOUT(store().currentPage(), QStringLiteral("my"), 5000);
        QVERIFY(page());
        // Into the page's right padding, over no card.
        QTest::mouseMove(m_window, QPoint(m_window->width() - 10, 400));
        QTRY_COMPARE_WITH_TIMEOUT(nav->width(), 50.0, 5000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        vokarin::Fonts::load(); // as the client does, so the screenshot shows its fonts
        QVERIFY2(m_standin.start(), qPrintable(m_standin.output()));
    }

    void init()
    {
        m_standin.reset();
        m_app = std::make_unique<vokarin::test::AppHarness>(m_standin.base(),
                                                            QStringLiteral("vokarin-test-library"));
        const auto [access, refresh] = m_standin.loginDemo();
        m_access = access;
        vokarin::SessionCookies::writePair(m_app->services().cookies, QString::fromLatin1(access),
                                           QString::fromLatin1(refresh));
        QCoro::waitFor(m_app->services().cookies.flushed());
        const QString error = m_app->open();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_window = m_app->window();
        QTRY_VERIFY_WITH_TIMEOUT(store().userInfo().isObject(), 10000);
        m_standin.control("DELETE", QStringLiteral("log"));
    }

    void cleanup()
    {
        m_window = nullptr;
        m_app.reset();
        m_standin.control("DELETE", QStringLiteral("faults"));
    }

    void showsTheNewestAnimeFirst()
    {
        // An anime the demo account has not watched yet, saved just now.
        QList<int> before;
        for (const QJsonValue &id : m_standin.get(historyPath, m_access).array())
            before << id.toInt();
        int fresh = 4000;
        while (before.contains(fresh))
            fresh += 7;
        save(fresh, 3, 754);
        const QList<int> expected = expectedIds();
        QCOMPARE(expected.value(0), fresh);
        m_standin.control("DELETE", QStringLiteral("log"));

        openLibrary();
        QTRY_COMPARE_WITH_TIMEOUT(cardIds(), expected, 10000);
        QVERIFY(!loaderShown());
        QCOMPARE(find(QStringLiteral("libraryHeading"))->property("text").toString(),
                 QStringLiteral("Недавно смотрели"));
        QCOMPARE(m_standin.log(historyPath).size(), 1);
        QCOMPARE(m_standin.log(animesPath).size(), 1);

        QTRY_VERIFY_WITH_TIMEOUT(picturesReady(), 15000);
        QVERIFY(!vokarin::test::saveArtifact(m_window, QStringLiteral("library")).isEmpty());

        // A card opens its anime's page.
        QList<QQuickItem *> cards;
        collect(page(), QStringLiteral("animeCard"), cards);
        click(findItem(cards.first(), QStringLiteral("cardText")));
        QTRY_COMPARE_WITH_TIMEOUT(store().currentPage(), QStringLiteral("anime"), 5000);
        QCOMPARE(store().pageProps()[QStringLiteral("id")].toInt(), fresh);
    }

    void fortyAnimeShowFifteenCards()
    {
        for (int i = 0; i < 40; ++i)
            save(4000 + 7 * i);
        QVERIFY(m_standin.get(historyPath, m_access).array().size() >= 40);
        const QList<int> expected = expectedIds();
        QCOMPARE(expected.size(), 15);
        m_standin.control("DELETE", QStringLiteral("log"));

        openLibrary();
        QTRY_COMPARE_WITH_TIMEOUT(cardIds(), expected, 10000);
        QCOMPARE(m_standin.log(animesPath)
                     .first()[QStringLiteral("query")][QStringLiteral("ids")]
                     .toString()
                     .split(',')
                     .size(),
                 15);
    }

    // The loader turns until the answer, and goes with a failure too, which
    // leaves only the heading.
    void loaderWhileWaiting_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::newRow("anime slow") << animesPath << 0;
        QTest::newRow("history fails") << historyPath << 500;
        QTest::newRow("anime fail") << animesPath << 500;
    }
    void loaderWhileWaiting()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QJsonObject how{{"delayMs", slowMs}};
        if (status)
            how.insert(QStringLiteral("status"), status);
        const QList<int> expected = status ? QList<int>{} : expectedIds();
        QVERIFY(status || !expected.isEmpty());
        fault(path, how);

        store().navigate(vokarin::page::My);
        QTRY_VERIFY_WITH_TIMEOUT(page(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(loaderShown(), 5000);
        QCOMPARE(cardIds(), QList<int>{});
        if (QTest::currentDataTag() == QLatin1String("anime slow"))
            QVERIFY(
                !vokarin::test::saveArtifact(m_window, QStringLiteral("library-loading"), {50, 28, 400, 100})
                     .isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!loaderShown(), slowMs + 5000);
        QTRY_COMPARE_WITH_TIMEOUT(cardIds(), expected, 5000);
        QVERIFY(vokarin::test::shown(find(QStringLiteral("libraryHeading"))));
    }

    // The page is gone before the answers; they reach nothing of it, and the
    // next showing asks again from an empty grid.
    void leftWhileWaiting()
    {
        const QList<int> expected = expectedIds();
        m_standin.control("DELETE", QStringLiteral("log"));
        fault(historyPath, {{"delayMs", slowMs}, {"times", 1}});
        store().navigate(vokarin::page::My);
        QTRY_COMPARE_WITH_TIMEOUT(m_standin.log(historyPath).size(), 1, 5000);
        store().navigate(vokarin::page::Index);
        QTRY_COMPARE_WITH_TIMEOUT(store().currentPage(), QStringLiteral("index"), 5000);
        QVERIFY(!page());
        QTRY_COMPARE_WITH_TIMEOUT(m_standin.log(animesPath).size(), 1, slowMs + 5000);

        store().navigate(vokarin::page::My);
        QTRY_VERIFY_WITH_TIMEOUT(page(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(cardIds(), expected, 10000);
        QCOMPARE(m_standin.log(historyPath).size(), 2);
    }
};

QTEST_MAIN(TestLibraryPage)
#include "tst_librarypage.moc"
