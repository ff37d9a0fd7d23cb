// The first screen of a start, frame by frame: a user whose session and
// record are stored sees the pages without the login screen ever being
// drawn first; without a stored record the login screen shows.

#include "apptestharness.h"
#include "services/api/apiclient.h"
#include "services/api/cookiestore.h"
#include "silentservice.h"
#include "ui/account/currentuser.h"
#include "uidriver.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <atomic>
#include <memory>

#include "app/qmlmodules.h"

using vokarin::test::findItem;

namespace {

// What the frames drawn so far showed. Written on the render thread while
// the UI thread waits for the scene to be synchronised, read on the UI thread.
struct Frames {
    std::atomic<int> drawn{0};
    std::atomic<int> withLogin{0};
    std::atomic<int> withPages{0};
};

bool shows(QQuickItem *root, const char *name)
{
    QQuickItem *item = findItem(root, QString::fromLatin1(name));
    return item && item->isVisible() && item->opacity() > 0;
}

} // namespace

class TestFirstScreen : public QObject {
    Q_OBJECT

    // The service takes connections and never answers: the start works from
    // what is stored, as it does offline.
    vokarin::test::SilentService m_service;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_service.start()); }

    void firstScreen_data()
    {
        QTest::addColumn<bool>("session");
        QTest::addColumn<bool>("cachedUser");
        QTest::addColumn<bool>("login");
        QTest::newRow("signed in, user cached: pages, never the login screen") << true << true << false;
        QTest::newRow("signed in, nothing cached: login until the service answers") << true << false << true;
        QTest::newRow("new profile: login") << false << false << true;
    }
    void firstScreen()
    {
        QFETCH(bool, session);
        QFETCH(bool, cachedUser);
        QFETCH(bool, login);

        vokarin::test::AppHarness app(m_service.base(), QStringLiteral("vokarin-test-firstscreen"));
        if (session) {
            vokarin::SessionCookies::writePair(app.services().cookies, QStringLiteral("access"),
                                               QStringLiteral("refresh"));
            QCoro::waitFor(app.services().cookies.flushed());
        }
        if (cachedUser) {
            const QString cache = app.settings.dataFolder + QStringLiteral("/cache");
            QVERIFY(QDir().mkpath(cache));
            QFile file(cache + QLatin1Char('/') + vokarin::CurrentUser::cacheFile());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("{\"id\": 7, \"username\": \"stored\"}");
        }

        Frames frames;
        const QString error = app.open([&frames](QQuickWindow &window) {
            QObject::connect(
                &window, &QQuickWindow::beforeSynchronizing, &window,
                [&frames, &window] {
                    ++frames.drawn;
                    if (shows(window.contentItem(), "loginScreen"))
                        ++frames.withLogin;
                    if (shows(window.contentItem(), "homePage"))
                        ++frames.withPages;
                },
                Qt::DirectConnection);
        });
        QVERIFY2(error.isEmpty(), qPrintable(error));

        if (login) {
            QTRY_VERIFY_WITH_TIMEOUT(frames.withLogin > 0, 10000);
            QCOMPARE(frames.withPages.load(), 0);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(frames.withPages > 0, 10000);
            // And a few frames more: nothing brings the login screen back.
            const int seen = frames.drawn;
            app.window()->update();
            QTRY_VERIFY_WITH_TIMEOUT(frames.drawn > seen, 5000);
            QCOMPARE(frames.withLogin.load(), 0);
            QCOMPARE(app.services().store.userInfo()[QStringLiteral("username")].toString(),
                     QStringLiteral("stored"));
        }
        QVERIFY(frames.drawn > 0);
    }
};

QTEST_MAIN(TestFirstScreen)
#include "tst_firstscreen.moc"
