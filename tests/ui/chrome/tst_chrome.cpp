// The window chrome under a real window, driven with the pointer: the title
// bar's drag region and buttons, the side navigation's entries, widening and
// user block, and signing out.

#include "apptestharness.h"
#include "services/api/apiclient.h"
#include "ui/theme/fonts.h"
#include "uidriver.h"

#include <QFont>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <functional>
#include <memory>

#include "app/qmlmodules.h"

using namespace vokarin;
using vokarin::test::centreOf;
using vokarin::test::findItem;

// Runs the whole application against a local TCP server that records requests, and checks the
// chrome by sending pointer and key events to its window. Each test, and each data row, gets a new
// AppHarness from init and loses it in cleanup. Effects are read in three places: the store for
// pages and user, the fake bridge for window calls, and the item tree for what is drawn. A page
// switch passes through "loading" first, so tests check that state right after the click and then
// call waitForPage.
class TestChrome : public QObject {
    Q_OBJECT

    // Stands where the service would be: it takes every connection, keeps
    // what arrives on it and never answers (the home page keeps waiting for
    // its blocks).
    QTcpServer m_service;
    // Bytes from all connections in order of arrival. It is not cleared between tests, so a test
    // that wants to know what is new has to remember the size beforehand, as signOut does.
    QByteArray m_heard;
    // Owns the application under test. The raw pointers below lead into it and hold only between
    // init and cleanup.
    std::unique_ptr<test::AppHarness> m_app;
    Store *m_store = nullptr;
    CookieStore *m_cookies = nullptr;
    test::FakeHostBridge *m_bridge = nullptr;
    QQuickWindow *m_window = nullptr;

    // Searches the tree anew on each call, because items come and go with the page. The result can
    // be null: nav() is on the player page and on the login screen.
    QQuickItem *item(const QString &name) const { return findItem(m_window->contentItem(), name); }
    QQuickItem *nav() const { return item(QStringLiteral("sideNav")); }

    // Clicks the middle of a named item that must be shown at that moment. Entries and buttons
    // inside the navigation therefore need expandNav first. A failed check returns from this
    // helper, not from the calling test.
    void clickItem(const QString &name)
    {
        QQuickItem *target = item(name);
        QVERIFY2(test::shown(target), qPrintable(name));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centreOf(target));
    }

    // Puts the pointer on the navigation and waits until it has widened.
    void expandNav()
    {
        QVERIFY(nav());
        // x = 25 is the middle of the collapsed navigation, which is 50 px wide.
        QTest::mouseMove(m_window, QPoint(25, 300));
        QTRY_COMPARE_WITH_TIMEOUT(nav()->width(), 255.0, 5000);
        // Width and reveal are waited for separately. Both must have reached their end values
        // before a test clicks, or the centre it works out could belong to an item still moving or
        // hidden.
        QTRY_COMPARE_WITH_TIMEOUT(nav()->property("reveal").toReal(), 1.0, 5000);
    }

    // Polls for up to 3 seconds, since the store reports "loading" until the page has come.
    void waitForPage(const QString &page) { QTRY_COMPARE_WITH_TIMEOUT(m_store->currentPage(), page, 3000); }

private Q_SLOTS:
    void initTestCase()
    {
        // No port is given, so the system picks a free one; init builds the service address from
        // serverPort().
        QVERIFY(m_service.listen(QHostAddress::LocalHost));
        connect(&m_service, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting connections, so the loop
            // takes them until none is left.
            while (QTcpSocket *socket = m_service.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this,
                        [this, socket] { m_heard += socket->readAll(); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // Loaded once, before init opens the first window, so that text widths and icons are
        // measured with the application's own fonts.
        QVERIFY(Fonts::load());
    }

    void init()
    {
        m_app = std::make_unique<test::AppHarness>(
            QStringLiteral("http://127.0.0.1:%1").arg(m_service.serverPort()),
            QStringLiteral("vokarin-test-chrome"));
        AppServices &services = m_app->services();
        m_store = &services.store;
        m_cookies = &services.cookies;
        m_bridge = &m_app->host.bridge;
        // Set before open(), so the window comes up signed in, with the chrome instead of the
        // login screen. The name is long enough to be cut in the user block, and
        // userBlockShowsTheUser expects both it and level 12.
        m_store->setUserInfo(QJsonObject{{QStringLiteral("id"), 7},
                                         {QStringLiteral("username"), QStringLiteral("Kirishima_Longname")},
                                         {QStringLiteral("level"), 12}});
        // open() reports failure as text; an empty string means the window is there.
        const QString error = m_app->open();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_window = m_app->window();
        // Start with the pointer over the page, away from the chrome.
        QTest::mouseMove(m_window, QPoint(600, 300));
    }

    void cleanup()
    {
        // The borrowed pointers are cleared before reset() destroys what they point to.
        m_window = nullptr;
        m_bridge = nullptr;
        m_cookies = nullptr;
        m_store = nullptr;
        m_app.reset();
    }

    void titleBarPress_data()
    {
        QTest::addColumn<QString>("target"); // an item, or "x,y" on the bar
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("bare surface drags")
            << QStringLiteral("500,14") << QStringList{QStringLiteral("startDrag")};
        // An empty list is an expectation too: a press on the padding around the buttons must
        // neither drag the window nor trigger a button.
        QTest::newRow("left group padding") << QStringLiteral("4,14") << QStringList{};
        QTest::newRow("right group padding") << QStringLiteral("-4,14") << QStringList{};
        QTest::newRow("minimise") << QStringLiteral("titleButton_minimize")
                                  << QStringList{QStringLiteral("minimize")};
        QTest::newRow("maximise") << QStringLiteral("titleButton_maximize")
                                  << QStringList{QStringLiteral("toggleMaximize")};
        QTest::newRow("close") << QStringLiteral("titleButton_close") << QStringList{QStringLiteral("close")};
        // Home is no window operation, so the bridge hears nothing; its effect on the store is
        // checked in homeButtonClearsPagePropsEntriesKeepThem.
        QTest::newRow("home") << QStringLiteral("titleButton_home") << QStringList{};
    }
    void titleBarPress()
    {
        QFETCH(QString, target);
        QFETCH(QStringList, calls);
        QPoint at;
        if (target.contains(QLatin1Char(','))) {
            const int x = target.section(QLatin1Char(','), 0, 0).toInt();
            // A negative x counts from the right edge: in a window 1024 px wide, "-4,14" becomes
            // (1020, 14).
            at = QPoint(x < 0 ? m_window->width() + x : x, target.section(QLatin1Char(','), 1).toInt());
        } else {
            QQuickItem *button = item(target);
            QVERIFY(button);
            QCOMPARE(button->width(), 32.0);
            QCOMPARE(button->height(), 28.0);
            at = centreOf(button);
        }
        QTest::mouseClick(m_window, Qt::LeftButton, {}, at);
        // Compares the whole list, so a button press that also started a drag would fail. The
        // bridge is new for each row, so no earlier calls are in it.
        QCOMPARE(m_bridge->calls, calls);
    }

    void titleButtonHover()
    {
        QQuickItem *button = item(QStringLiteral("titleButton_maximize"));
        QVERIFY(button);
        // Fully transparent at rest. This relies on init having left the pointer over the page.
        QCOMPARE(button->property("color").value<QColor>().alpha(), 0);
        QTest::mouseMove(m_window, centreOf(button));
        QTRY_COMPARE_WITH_TIMEOUT(button->property("color").value<QColor>(),
                                  QColor(QStringLiteral("#333333")), 1000);
        // value(0) gives null for a button without children, which the next check catches, where
        // first() would assert.
        const auto *icon = button->childItems().value(0);
        QVERIFY(icon);
        QCOMPARE(icon->property("font").value<QFont>().pixelSize(), 14);
        QCOMPARE(icon->property("color").value<QColor>(), QColor(QStringLiteral("#777777")));
        QCOMPARE(icon->property("text").toString(), QStringLiteral("stop"));
        QVERIFY(!test::saveArtifact(m_window, QStringLiteral("chrome-title-bar-hover"), QRect(0, 0, 1024, 28))
                     .isEmpty());
    }

    void doubleClickOnSurfaceTogglesMaximise()
    {
        QTest::mouseDClick(m_window, Qt::LeftButton, {}, QPoint(500, 14));
        // Counts one call instead of comparing the list, because the presses that make up a double
        // click may also be reported as startDrag.
        QCOMPARE(m_bridge->calls.count(QStringLiteral("toggleMaximize")), 1);
        QVERIFY(!m_bridge->calls.contains(QStringLiteral("minimize")));
    }

    void titleBarIsHiddenInFullScreen()
    {
        QQuickItem *bar = item(QStringLiteral("titleBar"));
        QVERIFY(test::shown(bar));
        m_store->setFullscreen(true);
        // Checked without waiting: the bar has to go in the same step as the store's change.
        QVERIFY(!bar->isVisible());
        m_store->setFullscreen(false);
        QVERIFY(bar->isVisible());
    }

    // The home button clears the page parameters; the entries keep them.
    void homeButtonClearsPagePropsEntriesKeepThem()
    {
        const QJsonObject props{{QStringLiteral("id"), 42}};
        m_store->setPageProps(props);
        expandNav();
        clickItem(QStringLiteral("navEntry_search"));
        // While currentPage is "loading", currentPageLoading names the page on its way, so the
        // target can be checked before it arrives.
        QCOMPARE(m_store->currentPageLoading(), QStringLiteral("search"));
        QCOMPARE(m_store->pageProps(), QJsonValue(props));
        waitForPage(QStringLiteral("search"));

        clickItem(QStringLiteral("titleButton_home"));
        QCOMPARE(m_store->currentPageLoading(), QStringLiteral("index"));
        // Null, not an empty object: the parameters are gone altogether.
        QVERIFY(m_store->pageProps().isNull());
        waitForPage(QStringLiteral("index"));
    }

    void entrySwitchesPage_data()
    {
        QTest::addColumn<QString>("page");
        QTest::newRow("Поиск") << QStringLiteral("search");
        QTest::newRow("Главная, already shown: made anew") << QStringLiteral("index");
        QTest::newRow("Библиотека") << QStringLiteral("my");
        QTest::newRow("Друзья") << QStringLiteral("friends");
    }
    // No entry is active while the page-loading screen shows; the entry of
    // the new page is, once it has come.
    void entrySwitchesPage()
    {
        QFETCH(QString, page);
        const QStringList pages{QStringLiteral("search"), QStringLiteral("index"), QStringLiteral("my"),
                                QStringLiteral("friends")};
        // Returns the names of all active entries, in the order of pages. Comparing the full list
        // shows both that the right entry is active and that no other is. Entries not in the tree
        // are skipped.
        auto activeEntries = [&] {
            QStringList active;
            for (const QString &p : pages) {
                QQuickItem *entry = item(QStringLiteral("navEntry_") + p);
                if (entry && entry->property("active").toBool())
                    active << p;
            }
            return active;
        };
        QCOMPARE(activeEntries(), QStringList{QStringLiteral("index")});

        expandNav();
        clickItem(QStringLiteral("navEntry_") + page);
        // Holds for the "index" row as well: choosing the page already shown goes through the
        // loading screen again.
        QCOMPARE(m_store->currentPage(), QStringLiteral("loading"));
        QCOMPARE(m_store->currentPageLoading(), page);
        QCOMPARE(activeEntries(), QStringList{});
        QVERIFY(test::shown(nav())); // also on the page-loading screen

        waitForPage(page);
        QCOMPARE(activeEntries(), QStringList{page});
        // Drawn white once its colour has settled.
        QTRY_COMPARE_WITH_TIMEOUT(item(QStringLiteral("navEntry_") + page)->property("color").value<QColor>(),
                                  QColor(Qt::white), 2000);
    }

    void navWidensUnderThePointerOnly()
    {
        QCOMPARE(nav()->width(), 50.0);
        QQuickItem *label = item(QStringLiteral("navLabel_search"));
        QVERIFY(label && !label->isVisible());
        QVERIFY(!item(QStringLiteral("userBlock"))->isVisible());
        QQuickItem *page = item(QStringLiteral("pageArea"));
        // Position in the window together with size, so both a shift and a squeeze of the page
        // would show up when it is compared after widening.
        const QRectF pageBefore(page->mapToScene(QPointF()), page->size());

        expandNav();
        QVERIFY(label->isVisible());
        QVERIFY(item(QStringLiteral("userBlock"))->isVisible());
        QCOMPARE(QRectF(page->mapToScene(QPointF()), page->size()), pageBefore); // the page does not move
        QCOMPARE(nav()->property("radius").toReal(), 12.0);
        QVERIFY(!test::saveArtifact(m_window, QStringLiteral("chrome-nav-expanded")).isEmpty());
        QVERIFY(!test::saveArtifact(m_window, QStringLiteral("chrome-title-bar"), QRect(0, 0, 1024, 28))
                     .isEmpty());

        QTest::mouseMove(m_window, QPoint(600, 300));
        // With the pointer back on the page the navigation must narrow by itself; no click is
        // involved.
        QTRY_COMPARE_WITH_TIMEOUT(nav()->width(), 50.0, 2000);
        QVERIFY(!label->isVisible());
    }

    void navIsAbsentOnThePlayerOnly()
    {
        m_store->setPage(QStringLiteral("player"));
        QVERIFY(test::shown(nav())); // the page-loading screen has it
        waitForPage(QStringLiteral("player"));
        // Null means the item is not in the tree at all, not just hidden.
        QCOMPARE(nav(), nullptr);

        m_store->setPage(QStringLiteral("index"));
        // The navigation is back as soon as the page-loading screen is, before index has arrived,
        // and it starts collapsed because the pointer is still over the page.
        QVERIFY(test::shown(nav()));
        QCOMPARE(nav()->width(), 50.0);
        waitForPage(QStringLiteral("index"));
        QVERIFY(test::shown(nav()));
    }

    void userBlockShowsTheUser()
    {
        expandNav();
        auto *name = item(QStringLiteral("userName"));
        QVERIFY(name);
        QCOMPARE(name->property("text").toString(), QStringLiteral("Kirishima_Longname"));
        QCOMPARE(name->width(), 57.0); // cut with an ellipsis beyond 57 px
        QVERIFY(name->property("truncated").toBool());
        QCOMPARE(item(QStringLiteral("userLevel"))->property("text").toString(),
                 QStringLiteral("12 уровень"));
        // The avatar address is built from the service address and the user name. Only the address
        // is checked, as the server never answers with an image.
        const QUrl avatar = item(QStringLiteral("userAvatarImage"))->property("source").toUrl();
        QCOMPARE(avatar.toString(), QStringLiteral("http://127.0.0.1:%1/media/user/Kirishima_Longname/60")
                                        .arg(m_service.serverPort()));
    }

    void userBlockActions_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("page");
        QTest::newRow("the block opens the own profile")
            << QStringLiteral("userName") << QStringLiteral("profile");
        QTest::newRow("settings opens settings, not the profile")
            << QStringLiteral("settingsButton") << QStringLiteral("settings");
    }
    void userBlockActions()
    {
        QFETCH(QString, target);
        QFETCH(QString, page);
        expandNav();
        clickItem(target);
        QCOMPARE(m_store->currentPage(), QStringLiteral("loading"));
        QCOMPARE(m_store->currentPageLoading(), page);
        // Both targets receive the user's own name as page parameter, settings included.
        QCOMPARE(m_store->pageProps(),
                 QJsonValue(QJsonObject{{QStringLiteral("username"), QStringLiteral("Kirishima_Longname")}}));
        waitForPage(page);
    }

    void noContextMenuOrDeveloperTools_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("pages") << true;
        QTest::newRow("login screen") << false;
    }
    // Nothing opens on a right click or on the key combinations that open a
    // browser's developer tools or page source: no window, no popup.
    void noContextMenuOrDeveloperTools()
    {
        QFETCH(bool, signedIn);
        if (!signedIn) {
            // A null user is what signed out means to the store; the login screen then takes the
            // place of the pages.
            m_store->setUserInfo(QJsonValue(QJsonValue::Null));
            QTRY_VERIFY(test::shown(item(QStringLiteral("loginScreen"))));
        }
        const auto windowsBefore = QGuiApplication::topLevelWindows().size();
        // Counts visible items whose class name contains one of three words. It searches for parts
        // of the name because QML types get generated suffixes, such as Menu_QMLTYPE_12.
        auto popups = [this] {
            int count = 0;
            // A std::function, since the lambda has to call itself by name.
            std::function<void(QQuickItem *)> walk = [&](QQuickItem *at) {
                const QByteArray type = at->metaObject()->className();
                if (at->isVisible() &&
                    (type.contains("Popup") || type.contains("Menu") || type.contains("Overlay")))
                    ++count;
                for (QQuickItem *child : at->childItems())
                    walk(child);
            };
            walk(m_window->contentItem());
            return count;
        };
        // A baseline instead of an expected zero: the tree may already hold visible items with
        // such names.
        const int popupsBefore = popups();
        const QList<QPoint> places{QPoint(500, 14), QPoint(25, 300), QPoint(600, 300), QPoint(512, 320)};
        for (const QPoint &at : places) {
            QTest::mouseClick(m_window, Qt::RightButton, {}, at);
            QTest::mouseClick(m_window, Qt::LeftButton, {}, at); // give a text field the focus
            // The second right click comes after the left one, because a text field may react
            // differently once it has the focus.
            QTest::mouseClick(m_window, Qt::RightButton, {}, at);
        }
        const QList<QPair<int, Qt::KeyboardModifiers>> keys{
            {Qt::Key_F12, Qt::NoModifier},
            {Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier},
            {Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier},
            {Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier},
            {Qt::Key_U, Qt::ControlModifier},
            {Qt::Key_Menu, Qt::NoModifier},
            {Qt::Key_F10, Qt::ShiftModifier},
        };
        for (const auto &[key, modifiers] : keys)
            QTest::keyClick(m_window, Qt::Key(key), modifiers);
        // Proving an absence: give anything that would open a few frames to do so.
        QTest::qWait(300);
        // A menu can open as a window of its own or as an item inside this one, so both counts are
        // compared.
        QCOMPARE(QGuiApplication::topLevelWindows().size(), windowsBefore);
        QCOMPARE(popups(), popupsBefore);
    }

    // Sign-out ends the session here only: the three cookies go, the login
    // screen shows, the page stays what it was, and the service hears nothing.
    void signOut()
    {
        // Not the start page, so that staying on it can be told apart from falling back to index.
        m_store->setPage(QStringLiteral("friends"));
        waitForPage(QStringLiteral("friends"));
        SessionCookies::writePair(*m_cookies, QStringLiteral("a-token"), QStringLiteral("r-token"));
        // Shows that writePair has filled the time cookie too; otherwise finding it empty after
        // sign-out would prove nothing.
        QVERIFY(!m_cookies->value(SessionCookies::refreshTime).isEmpty());

        expandNav();
        // The home page shown at the start asked for its blocks: the service
        // hears this client.
        QVERIFY(m_heard.contains("GET /api/"));
        // The offset from which anything new counts. The requests made at the start stay in
        // m_heard and must not be mistaken for traffic caused by signing out.
        const qsizetype heardBefore = m_heard.size();
        clickItem(QStringLiteral("signOutButton"));
        for (const QString &name :
             {SessionCookies::access, SessionCookies::refresh, SessionCookies::refreshTime})
            QVERIFY2(m_cookies->value(name).isEmpty(), qPrintable(name));
        QVERIFY(m_store->userInfo().isNull());
        // The button lies within reach of the user block, whose click opens the profile, so the
        // press must not act on both.
        QCOMPARE(m_store->currentPage(), QStringLiteral("friends")); // not the profile either
        QTRY_VERIFY(test::shown(item(QStringLiteral("loginScreen"))));
        QCOMPARE(nav(), nullptr);
        // Proving an absence: give a request the time to arrive.
        QTest::qWait(500);
        // mid() from the old size gives just the bytes that came since; one request of any kind
        // would make it non-empty.
        QCOMPARE(m_heard.mid(heardBefore), QByteArray());

        // The next sign-in in this run comes back to the same page.
        m_store->setUserInfo(
            QJsonObject{{QStringLiteral("id"), 7}, {QStringLiteral("username"), QStringLiteral("x")}});
        // Read straight after the user is set: the page was kept through the login screen and is
        // not loaded again by way of "loading".
        QCOMPARE(m_store->currentPage(), QStringLiteral("friends"));
        QVERIFY(test::shown(nav()));
    }
};

// Unlike a guiless main, this one sets up a GUI application, which windows, fonts and pointer
// events need.
QTEST_MAIN(TestChrome)
#include "tst_chrome.moc"
