// The page area under a real window: which page is on screen while the store
// switches pages, with the real 500 ms page-loading screen.

#include "apptestharness.h"
#include "silentservice.h"
#include "uidriver.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

#include "app/qmlmodules.h"

using vokarin::Store;

// Drives the store of a running application and reads back which item the page loader holds. Each
// test starts from a new AppHarness with a signed-in user, so the home page is on screen.
// setPage() first brings up the loading screen, which commits the target to the store when its
// time is up; the tests tell these stages apart by the item's object name, by currentPage() and by
// currentPageLoading(). The raw pointers are borrowed from m_app and are valid between init() and
// cleanup().
class TestPageSwitch : public QObject {
    Q_OBJECT

    // The service's address: it takes connections and never answers, so the
    // home page waits for its blocks while pages come and go.
    vokarin::test::SilentService m_service;
    std::unique_ptr<vokarin::test::AppHarness> m_app;
    Store *m_store = nullptr;
    vokarin::test::FakeHostBridge *m_bridge = nullptr;
    QQuickWindow *m_window = nullptr;

    // Looked up anew at each call, because the loader's item is replaced by a switch. Null when
    // there is no loader or it holds nothing.
    QQuickItem *pageItem() const
    {
        auto *loader = vokarin::test::findItem(m_window->contentItem(), QStringLiteral("pageLoader"));
        return loader ? loader->property("item").value<QQuickItem *>() : nullptr;
    }
    QString pageName() const
    {
        QQuickItem *item = pageItem();
        return item ? item->objectName() : QString();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_service.start()); }

    void init()
    {
        m_app = std::make_unique<vokarin::test::AppHarness>(m_service.base(),
                                                            QStringLiteral("vokarin-test-pageswitch"));
        m_store = &m_app->services().store;
        m_bridge = &m_app->host.bridge;
        // Pages show only while someone is signed in.
        m_store->setUserInfo(
            QJsonObject{{QStringLiteral("id"), 1}, {QStringLiteral("username"), QStringLiteral("u")}});
        // The window opens after the user is set; this is why firstPageShowsWithoutLoadingScreen()
        // can expect the home page at once.
        const QString error = m_app->open();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_window = m_app->window();
    }

    void cleanup()
    {
        // The borrowed pointers are cleared before the harness that owns their targets goes.
        m_window = nullptr;
        m_bridge = nullptr;
        m_store = nullptr;
        m_app.reset();
    }

    void firstPageShowsWithoutLoadingScreen() { QCOMPARE(pageName(), QStringLiteral("homePage")); }

    void switchWaits500msThenShowsTarget()
    {
        QElapsedTimer clock;
        clock.start();
        m_store->setPage(QStringLiteral("search"));
        QCOMPARE(pageName(), QStringLiteral("pageLoadingScreen"));
        QTRY_COMPARE_WITH_TIMEOUT(pageName(), QStringLiteral("searchPage"), 3000);
        // The lower bound shows that the loading screen stayed for its full time and was not just
        // passed through.
        QVERIFY2(clock.elapsed() >= 500, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(m_store->currentPage(), QStringLiteral("search"));
    }

    void secondSwitchWhileLoadingCommitsTheFirstTarget()
    {
        m_store->setPage(QStringLiteral("search"));
        QTest::qWait(200);
        // A QPointer turns null when its item is destroyed, so a replaced loading screen would
        // show up as a difference and not as a dangling pointer.
        QPointer<QQuickItem> loading = pageItem();
        m_store->setPage(QStringLiteral("friends"));
        QCOMPARE(pageItem(), loading.data()); // the same screen, its timer still running
        QTRY_COMPARE_WITH_TIMEOUT(pageName(), QStringLiteral("searchPage"), 3000);
        // The second target is not lost: it is now the pending page while "search" is on screen.
        QCOMPARE(m_store->currentPageLoading(), QStringLiteral("friends"));
    }

    void switchToPageOnScreenRecreatesIt()
    {
        QPointer<QQuickItem> before = pageItem();
        QVERIFY(before);
        m_store->setPage(QStringLiteral("index"));
        QCOMPARE(pageName(), QStringLiteral("pageLoadingScreen"));
        QTRY_COMPARE_WITH_TIMEOUT(pageName(), QStringLiteral("homePage"), 3000);
        QTRY_VERIFY(before.isNull()); // the old page was destroyed, a new one created
    }

    void signOutShowsLoginAndDropsThePendingSwitch()
    {
        m_store->setPage(QStringLiteral("search"));
        QCOMPARE(pageName(), QStringLiteral("pageLoadingScreen"));
        m_store->setUserInfo(QJsonValue(QJsonValue::Null));
        // 700 ms is longer than the 500 ms of the loading screen, so a timer still running would
        // have committed the page by now.
        QTest::qWait(700);
        // The loading screen left before its commit: the switch stays pending.
        QCOMPARE(m_store->currentPage(), QStringLiteral("loading"));
        m_store->setUserInfo(QJsonObject{{QStringLiteral("id"), 2}});
        // Signing in again brings the loading screen back, and it then commits the "search" page
        // that was still pending.
        QCOMPARE(pageName(), QStringLiteral("pageLoadingScreen"));
        QTRY_COMPARE_WITH_TIMEOUT(pageName(), QStringLiteral("searchPage"), 3000);
    }

    void titleBarButtonsAndDragRegion()
    {
        auto *bar = m_window->findChild<QQuickItem *>(QStringLiteral("titleBar"));
        QVERIFY(bar);
        QCOMPARE(bar->height(), 28.0);
        // QTest's mouse functions take window coordinates, so the item's centre is mapped to the
        // scene.
        auto centre = [](QQuickItem *item) {
            return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        };
        auto *close = vokarin::test::findItem(m_window->contentItem(), QStringLiteral("titleButton_close"));
        auto *max = vokarin::test::findItem(m_window->contentItem(), QStringLiteral("titleButton_maximize"));
        QVERIFY(close && max);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre(max));
        // y = 10 lies inside the bar's height of 28. The press starts a drag and the double click
        // toggles the maximised state.
        QTest::mouseDClick(m_window, Qt::LeftButton, {}, QPoint(300, 10));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre(close));
        // Presses on the buttons never start a drag; the bar's surface does.
        QCOMPARE(m_bridge->calls.first(), QStringLiteral("toggleMaximize"));
        QVERIFY(m_bridge->calls.contains(QStringLiteral("startDrag")));
        // One call comes from the maximise button and one from the double click on the bar.
        QCOMPARE(m_bridge->calls.count(QStringLiteral("toggleMaximize")), 2);
        QCOMPARE(m_bridge->calls.last(), QStringLiteral("close"));
    }
};

QTEST_MAIN(TestPageSwitch)
#include "tst_pageswitch.moc"
