// The page area under a real window: which page is on screen while the store
// switches pages, with the real 500 ms page-loading screen.

#include "fakehostbridge.h"
#include "store.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

// In a static build these macros reference each module's plugin, so the linker keeps it and the
// QML imports in init() can resolve.
Q_IMPORT_QML_PLUGIN(Vokarin_BridgePlugin)
Q_IMPORT_QML_PLUGIN(Vokarin_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Vokarin_CorePlugin)

using vokarin::Store;

// Every test starts from the fresh store, bridge, engine and window that init() builds. The tests
// drive the page area through the store and identify what is on screen by the object name that
// pageName() reads.
class TestPageSwitch : public QObject {
    Q_OBJECT

    Store *m_store = nullptr;
    vokarin::test::FakeHostBridge *m_bridge = nullptr;
    QQmlApplicationEngine *m_engine = nullptr;
    QQuickWindow *m_window = nullptr;

    // Repeater delegates are not QObject children, so walk the item tree.
    static QQuickItem *findItem(QQuickItem *root, const QString &name)
    {
        // Depth first, a parent before its children, so the outermost match wins; root must not be
        // null.
        if (root->objectName() == name)
            return root;
        for (QQuickItem *child : root->childItems())
            if (QQuickItem *found = findItem(child, name))
                return found;
        return nullptr;
    }

    QQuickItem *pageItem() const
    {
        // Looked up on each call because the loader's item is replaced on a switch; null when
        // there is no loader or it holds nothing.
        auto *loader = findItem(m_window->contentItem(), QStringLiteral("pageLoader"));
        return loader ? loader->property("item").value<QQuickItem *>() : nullptr;
    }
    QString pageName() const
    {
        // An empty name instead of a crash lets the polling comparisons run on while no page is
        // loaded.
        QQuickItem *item = pageItem();
        return item ? item->objectName() : QString();
    }

private Q_SLOTS:
    void init()
    {
        m_store = new Store;
        // Pages show only while someone is signed in.
        m_store->setUserInfo(QJsonObject{{QStringLiteral("id"), 1}, {QStringLiteral("username"), QStringLiteral("u")}});
        // Installed before loadData(), so that QML looking up the store while it loads finds this
        // one.
        vokarin::StoreSingleton::setInstance(m_store);
        m_bridge = new vokarin::test::FakeHostBridge;
        m_engine = new QQmlApplicationEngine;
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The bridge is a required property of the Window, so it must be supplied before the root
        // object is created; it goes in as the base type that the property declares.
        m_engine->setInitialProperties({{QStringLiteral("bridge"), QVariant::fromValue<vokarin::HostBridge *>(m_bridge)}});
        // The three page keys share one component; its object name carries the key, which is how
        // the tests tell the pages apart.
        m_engine->loadData(R"(
            import QtQuick
            import Vokarin.Bridge
            import Vokarin.Core
            Window {
                id: win
                required property HostBridge bridge
                width: 1024; height: 650; visible: true
                AppRoot {
                    anchors.fill: parent
                    bridge: win.bridge
                    api: null
                    cookies: null
                    appController: null
                    pages: ({ index: page, search: page, friends: page })
                }
                Component { id: page; PlaceholderPage {} }
            }
        )");
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void cleanup()
    {
        // The engine goes first, as deleting it destroys the window and the items that still refer
        // to the bridge and the store.
        delete m_engine;
        delete m_bridge;
        delete m_store;
        vokarin::StoreSingleton::setInstance(nullptr);
    }

    void firstPageShowsWithoutLoadingScreen()
    {
        QCOMPARE(pageName(), QStringLiteral("placeholderPage_index"));
    }

    void switchWaits500msThenShowsTarget()
    {
        QElapsedTimer clock;
        clock.start();
        m_store->setPage(QStringLiteral("search"));
        // Compared without waiting: the loading screen must already be there when setPage()
        // returns.
        QCOMPARE(pageName(), QStringLiteral("pageLoadingScreen"));
        QTRY_COMPARE_WITH_TIMEOUT(pageName(), QStringLiteral("placeholderPage_search"), 3000);
        // The clock started before setPage(), so the measured time cannot come out shorter than
        // the loading screen's own delay.
        QVERIFY2(clock.elapsed() >= 500, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(m_store->currentPage(), QStringLiteral("search"));
    }

    void secondSwitchWhileLoadingCommitsTheFirstTarget()
    {
        m_store->setPage(QStringLiteral("search"));
        QTest::qWait(200);
        // 200 ms into the 500 ms, the second request arrives while the first is still loading. The
        // first target is committed anyway, and the second becomes the next one to load.
        QPointer<QQuickItem> loading = pageItem();
        m_store->setPage(QStringLiteral("friends"));
        QCOMPARE(pageItem(), loading.data()); // the same screen, its timer still running
        QTRY_COMPARE_WITH_TIMEOUT(pageName(), QStringLiteral("placeholderPage_search"), 3000);
        QCOMPARE(m_store->currentPageLoading(), QStringLiteral("friends"));
    }

    void switchToPageOnScreenRecreatesIt()
    {
        // The name is the same before and after, so only this pointer, which turns null on
        // destruction, can show that the page was replaced.
        QPointer<QQuickItem> before = pageItem();
        QVERIFY(before);
        m_store->setPage(QStringLiteral("index"));
        QCOMPARE(pageName(), QStringLiteral("pageLoadingScreen"));
        QTRY_COMPARE_WITH_TIMEOUT(pageName(), QStringLiteral("placeholderPage_index"), 3000);
        QTRY_VERIFY(before.isNull()); // the old page was destroyed, a new one created
    }

    void signOutShowsLoginAndDropsThePendingSwitch()
    {
        m_store->setPage(QStringLiteral("search"));
        QCOMPARE(pageName(), QStringLiteral("pageLoadingScreen"));
        m_store->setUserInfo(QJsonValue(QJsonValue::Null));
        // Longer than the 500 ms delay, so a timer that had survived the sign-out would have
        // committed the switch by now.
        QTest::qWait(700);
        // The loading screen left before its commit: the switch stays pending.
        QCOMPARE(m_store->currentPage(), QStringLiteral("loading"));
        // Signing in brings up a loading screen again, and this one commits the "search" requested
        // before the sign-out.
        m_store->setUserInfo(QJsonObject{{QStringLiteral("id"), 2}});
        QCOMPARE(pageName(), QStringLiteral("pageLoadingScreen"));
        QTRY_COMPARE_WITH_TIMEOUT(pageName(), QStringLiteral("placeholderPage_search"), 3000);
    }

    void titleBarButtonsAndDragRegion()
    {
        auto *bar = m_window->findChild<QQuickItem *>(QStringLiteral("titleBar"));
        QVERIFY(bar);
        QCOMPARE(bar->height(), 28.0);
        auto centre = [](QQuickItem *item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint(); };
        auto *close = findItem(m_window->contentItem(), QStringLiteral("titleButton_close"));
        auto *max = findItem(m_window->contentItem(), QStringLiteral("titleButton_maximize"));
        QVERIFY(close && max);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre(max));
        // The point (300, 10) lies on the 28 px bar, away from the buttons. This double click
        // accounts for the drag and for the second toggleMaximize; the first came from the button.
        QTest::mouseDClick(m_window, Qt::LeftButton, {}, QPoint(300, 10));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre(close));
        // Presses on the buttons never start a drag; the bar's surface does.
        QCOMPARE(m_bridge->calls.first(), QStringLiteral("toggleMaximize"));
        QVERIFY(m_bridge->calls.contains(QStringLiteral("startDrag")));
        QCOMPARE(m_bridge->calls.count(QStringLiteral("toggleMaximize")), 2);
        QCOMPARE(m_bridge->calls.last(), QStringLiteral("close"));
    }
};

// The .moc include below is needed because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TestPageSwitch)
#include "tst_pageswitch.moc"
