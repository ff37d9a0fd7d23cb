// The profile page in the real client under Xvfb against the stand-in: the
// own profile and another user's, the cached record before the service's,
// the friend-state button pressed like a user does, and an avatar chosen
// through the file dialog; the requests and uploads read back from the
// stand-in.

#include "apptestharness.h"
#include "framesdrawn.h"
#include "services/api/apiclient.h"
#include "services/cache/recordcaches.h"
#include "signedinclient.h"
#include "standinprocess.h"
#include "ui/store/page.h"
#include "ui/theme/fonts.h"
#include "uidriver.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "app/qmlmodules.h"

using standintest::Standin;
using vokarin::test::findItem;

namespace {
const QString kInfoPath = QStringLiteral("/api/users/info/");
const QString kRequestsPath = QStringLiteral("/api/users/friends/requests/");
const QString kStatusPath = QStringLiteral("/api/users/friends/status/");
} // namespace

class TestProfilePage : public QObject {
    Q_OBJECT

    Standin m_standin;
    std::unique_ptr<vokarin::test::AppHarness> m_app;
    QQuickWindow *m_window = nullptr;

    vokarin::AppServices &services() { return m_app->services(); }
    QQuickItem *find(const QString &name) const { return findItem(m_window->contentItem(), name); }
    bool shown(const QString &name) const { return vokarin::test::shown(find(name)); }
    QString text(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : QString();
    }
    // Qt Quick's own dialogs draw into the window up to Qt 6.7 and into a
    // window of their own over it since Qt 6.8: the item looked for in both.
    QQuickItem *findInDialogs(const QString &name) const
    {
        if (QQuickItem *item = find(name))
            return item;
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            auto *quick = qobject_cast<QQuickWindow *>(window);
            if (quick && quick->isVisible() && quick->transientParent() == m_window)
                if (QQuickItem *item = findItem(quick->contentItem(), name))
                    return item;
        }
        return nullptr;
    }
    QObject *controller() const
    {
        QQuickItem *page = find(QStringLiteral("profilePage"));
        return page ? page->property("controller").value<QObject *>() : nullptr;
    }
    void openProfile(const QString &username)
    {
        services().store.navigate(vokarin::page::Profile,
                                  QJsonObject{{QStringLiteral("username"), username}});
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("profilePage")), 5000);
    }
    // Pictures are drawn once they came.
    void waitForPictures()
    {
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("bannerPicture"))->property("status").toInt() == 1 &&
                                     find(QStringLiteral("avatarPicture"))->property("status").toInt() == 1,
                                 10000);
        vokarin::test::FramesDrawn frames(m_window);
        for (int i = 0; i < 20 && frames.wait(500); ++i)
            frames.clear();
    }

private Q_SLOTS:
    void initTestCase()
    {
        vokarin::Fonts::load();
        QVERIFY2(m_standin.start(), qPrintable(m_standin.output()));
    }

    void init()
    {
        m_standin.reset();
        m_app = std::make_unique<vokarin::test::AppHarness>(m_standin.base(),
                                                            QStringLiteral("vokarin-test-profile"));
        const QString error = vokarin::test::openSignedIn(*m_app, m_standin);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_window = m_app->window();
        m_standin.control("DELETE", QStringLiteral("log"));
    }

    void cleanup()
    {
        m_window = nullptr;
        m_app.reset();
        m_standin.control("DELETE", QStringLiteral("faults"));
    }

    void ownProfile()
    {
        openProfile(QStringLiteral("demo"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("profileUsername")), 10000);
        QCOMPARE(text(QStringLiteral("profileUsername")), QStringLiteral("demo"));
        QVERIFY(shown(QStringLiteral("bannerChanger")));
        QVERIFY(shown(QStringLiteral("avatarChanger")));
        QVERIFY(shown(QStringLiteral("ownNameHint")));
        QVERIFY(!shown(QStringLiteral("friendButton")));
        QVERIFY(!shown(QStringLiteral("friendLoader")));
        QCOMPARE(text(QStringLiteral("levelValue")), QStringLiteral("27"));
        waitForPictures();
        QVERIFY(m_standin.log(kInfoPath).isEmpty());
        QVERIFY(m_standin.log(kStatusPath).isEmpty());
        QVERIFY(!vokarin::test::saveArtifact(m_window, QStringLiteral("profile-own")).isEmpty());

        // The pointer over the avatar dims it; away, the layer fades again.
        QQuickItem *avatar = find(QStringLiteral("avatarChanger"));
        QQuickItem *overlay = findItem(avatar, QStringLiteral("pictureChangerOverlay"));
        QCOMPARE(overlay->opacity(), 0.0);
        QTest::mouseMove(m_window, QPoint(m_window->width() - 5, m_window->height() - 5));
        QTest::mouseMove(m_window, vokarin::test::centreOf(avatar));
        QTRY_COMPARE_WITH_TIMEOUT(overlay->opacity(), 1.0, 3000);
        QTest::mouseMove(m_window, QPoint(m_window->width() - 5, m_window->height() - 5));
        QTRY_COMPARE_WITH_TIMEOUT(overlay->opacity(), 0.0, 3000);
    }

    // Another user: the cached record at once when the key finds it, the
    // service's afterwards; until either, the loader.
    void anotherUser_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<bool>("atOnce");
        QTest::newRow("found by name") << QStringLiteral("aoi") << true;
        QTest::newRow("a hyphen looks for an id") << QStringLiteral("neko-chan") << false;
    }
    void anotherUser()
    {
        QFETCH(QString, username);
        QFETCH(bool, atOnce);
        const QJsonObject fresh = m_standin.get(kInfoPath + username).object();
        QJsonObject cached = fresh;
        cached.insert(QStringLiteral("level"), 999);
        QCoro::waitFor(services().records.cacheUser(cached));
        m_standin.control("DELETE", QStringLiteral("log"));
        m_standin.control("POST", QStringLiteral("faults"), {{"pathPrefix", kInfoPath}, {"delayMs", 2500}});
        openProfile(username);
        QTRY_VERIFY_WITH_TIMEOUT(!m_standin.log(kInfoPath).isEmpty(), 5000);
        if (atOnce) {
            QTRY_COMPARE_WITH_TIMEOUT(text(QStringLiteral("levelValue")), QStringLiteral("999"), 2000);
            QVERIFY(!shown(QStringLiteral("profileLoader")));
        } else {
            QVERIFY(shown(QStringLiteral("profileLoader")));
            QVERIFY(!shown(QStringLiteral("profileUsername")));
        }
        QTRY_COMPARE_WITH_TIMEOUT(text(QStringLiteral("levelValue")),
                                  QString::number(fresh[QStringLiteral("level")].toInt()), 10000);
        QCOMPARE(text(QStringLiteral("profileUsername")), username);
        QVERIFY(!shown(QStringLiteral("profileLoader")));
        QVERIFY(!shown(QStringLiteral("bannerChanger")));
        QVERIFY(!shown(QStringLiteral("avatarChanger")));
        QVERIFY(!shown(QStringLiteral("ownNameHint")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("friendButton")), 10000);
        QCOMPARE(m_standin.log(kInfoPath).size(), 1);
        // Asked for once per showing, though two records came.
        QCOMPARE(m_standin.log(QStringLiteral("/api/events/presense")).size(), 1);
        if (username == QLatin1String("neko-chan")) {
            QCOMPARE(text(QStringLiteral("friendButton")), QStringLiteral("Удалить из друзей"));
            QCOMPARE(text(QStringLiteral("profilePresence")), QStringLiteral("онлайн"));
            waitForPictures();
            QVERIFY(!vokarin::test::saveArtifact(m_window, QStringLiteral("profile-other")).isEmpty());
        }
    }

    // One profile opened from another: the page that goes asks nothing for
    // the user of the page that comes, which asks for it once.
    void fromProfileToProfile_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("asked"); // users/info and status requests for `to`
        QTest::newRow("another to another") << QStringLiteral("aoi") << QStringLiteral("shiro") << 1;
        QTest::newRow("own to another") << QStringLiteral("demo") << QStringLiteral("aoi") << 1;
        QTest::newRow("another to own") << QStringLiteral("aoi") << QStringLiteral("demo") << 0;
    }
    void fromProfileToProfile()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, asked);
        const auto settled = [this](const QString &name, bool own) {
            QTRY_COMPARE_WITH_TIMEOUT(text(QStringLiteral("profileUsername")), name, 10000);
            if (!own)
                QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("friendButton")), 10000);
            QTRY_VERIFY_WITH_TIMEOUT(!m_standin.log(QStringLiteral("/api/events/presense")).isEmpty(), 10000);
        };
        openProfile(from);
        settled(from, from == QLatin1String("demo"));
        m_standin.control("DELETE", QStringLiteral("log"));
        const QPointer<QObject> leaving = controller();
        services().store.navigate(vokarin::page::Profile, QJsonObject{{QStringLiteral("username"), to}});
        QTRY_VERIFY_WITH_TIMEOUT(controller() && controller() != leaving, 5000);
        settled(to, to == QLatin1String("demo"));
        QTest::qWait(500); // how long a second set would take to show, not a wait for something
        const auto sent = [this](const QString &path) { return int(m_standin.log(path).size()); };
        QCOMPARE(sent(kInfoPath), asked);
        QCOMPARE(sent(kStatusPath), asked);
        QCOMPARE(sent(QStringLiteral("/api/events/presense")), 1);
        QCOMPARE(m_standin.log(QStringLiteral("/api/events/presense")).first()[QStringLiteral("rawQuery")],
                 QJsonValue(QStringLiteral("users=") + to));
        QCOMPARE(m_standin.log(QStringLiteral("/api/")).size(), 2 * asked + 1);
    }

    // From the keyboard: Tab reaches the banner and then the avatar changer
    // on the own profile, the friend-state button on another's, each with
    // its ring; Enter does what a press does, and the keys come back to the
    // friend button once its loader has gone.
    void keyboard_data()
    {
        QTest::addColumn<QString>("username");
        QTest::newRow("own") << QStringLiteral("demo");
        QTest::newRow("another") << QStringLiteral("aoi");
    }
    void keyboard()
    {
        QFETCH(QString, username);
        const bool own = username == QLatin1String("demo");
        openProfile(username);
        QTRY_VERIFY_WITH_TIMEOUT(
            shown(own ? QStringLiteral("avatarChanger") : QStringLiteral("friendButton")), 10000);
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        const auto ringShown = [](QQuickItem *control) {
            for (QQuickItem *child : control->childItems())
                if (child->objectName() == QLatin1String("focusRing"))
                    return vokarin::test::shown(child);
            return false;
        };
        QQuickItem *first = find(own ? QStringLiteral("bannerChanger") : QStringLiteral("friendButton"));
        for (int i = 0; i < 40 && !first->hasActiveFocus(); ++i)
            QTest::keyClick(m_window, Qt::Key_Tab);
        QVERIFY(first->hasActiveFocus());
        QVERIFY(ringShown(first));

        if (own) {
            // The layer that tells what a press does shows for the keyboard too.
            QTRY_COMPARE_WITH_TIMEOUT(findItem(first, QStringLiteral("pictureChangerOverlay"))->opacity(),
                                      1.0, 3000);
            QTest::keyClick(m_window, Qt::Key_Tab);
            QQuickItem *avatar = find(QStringLiteral("avatarChanger"));
            QVERIFY(avatar->hasActiveFocus());
            QVERIFY(ringShown(avatar));
            QTRY_COMPARE_WITH_TIMEOUT(findItem(avatar, QStringLiteral("pictureChangerOverlay"))->opacity(),
                                      1.0, 3000);
            QVERIFY(!vokarin::test::saveArtifact(m_window, QStringLiteral("profile-focus")).isEmpty());
            QObject *dialog =
                find(QStringLiteral("profilePage"))->findChild<QObject *>(QStringLiteral("avatarDialog"));
            QVERIFY(!dialog->property("visible").toBool());
            QTest::keyClick(m_window, Qt::Key_Return);
            QTRY_VERIFY_WITH_TIMEOUT(dialog->property("visible").toBool(), 5000);
            QMetaObject::invokeMethod(dialog, "close");
            return;
        }

        m_standin.control("POST", QStringLiteral("faults"),
                          {{"method", "PUT"}, {"pathPrefix", kRequestsPath}, {"delayMs", 800}});
        QCOMPARE(text(QStringLiteral("friendButton")), QStringLiteral("Добавить в друзья"));
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("friendLoader")), 1000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("friendButton")), 10000);
        QCOMPARE(text(QStringLiteral("friendButton")), QStringLiteral("Заявка отправлена"));
        QCOMPARE(m_standin.log(kRequestsPath).size(), 1);
        QVERIFY(first->hasActiveFocus());
        QVERIFY(ringShown(first));
    }

    // A long name is cut at the page's edge, on the own profile before the
    // hint beside it.
    void aLongNameIsCut_data()
    {
        QTest::addColumn<bool>("own");
        QTest::newRow("another user") << false;
        QTest::newRow("own, with the hint") << true;
    }
    void aLongNameIsCut()
    {
        QFETCH(bool, own);
        const QString name = QStringLiteral("очень_длинное_имя_") + QString(60, QLatin1Char('w'));
        vokarin::Store &store = services().store;
        const QJsonObject user{{"id", own ? store.userInfo()[QStringLiteral("id")] : QJsonValue("u-long")},
                               {"username", name},
                               {"level", 3}};
        if (own)
            store.setUserInfo(user);
        else
            QCoro::waitFor(services().records.cacheUser(user));
        openProfile(name);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("profileUsername")), 10000);
        QCOMPARE(shown(QStringLiteral("ownNameHint")), own);
        QQuickItem *shownName = find(QStringLiteral("profileUsername"));
        QVERIFY(shownName->property("truncated").toBool());
        // As drawn: the rows lay their items out before the next frame.
        vokarin::test::FramesDrawn frames(m_window);
        m_window->update();
        QVERIFY(frames.wait(3000));
        QQuickItem *page = find(QStringLiteral("profilePage"));
        const qreal edge = page->mapRectToScene(page->boundingRect()).right() - 35;
        const QRectF nameRect = shownName->mapRectToScene(shownName->boundingRect());
        QQuickItem *hint = find(QStringLiteral("ownNameHint"));
        const QRectF last = own ? hint->mapRectToScene(hint->boundingRect()) : nameRect;
        QVERIFY2(last.right() <= edge + 0.5, qPrintable(QStringLiteral("%1 %2").arg(last.right()).arg(edge)));
        if (own)
            QVERIFY2(nameRect.right() < last.left(),
                     qPrintable(QStringLiteral("%1 %2").arg(nameRect.right()).arg(last.left())));
    }

    // A name that is a dot segment would reach the service as the path
    // around it ("users/info/.." is "users/"): the page asks nothing and
    // stays on its loader.
    void dotSegmentNames_data()
    {
        QTest::addColumn<QString>("username");
        QTest::newRow("dot") << QStringLiteral(".");
        QTest::newRow("dot dot") << QStringLiteral("..");
    }
    void dotSegmentNames()
    {
        QFETCH(QString, username);
        openProfile(username);
        QTest::qWait(1000); // how long the requests would take to arrive, not a wait for something
        QVERIFY(shown(QStringLiteral("profileLoader")));
        const QJsonArray sent = m_standin.log(QStringLiteral("/api/users"));
        QVERIFY2(sent.isEmpty(), QJsonDocument(sent).toJson().constData());
        QVERIFY(m_standin.log(QStringLiteral("/api/events/presense")).isEmpty());
    }

    void addFriend()
    {
        openProfile(QStringLiteral("aoi"));
        QTRY_COMPARE_WITH_TIMEOUT(text(QStringLiteral("friendButton")), QStringLiteral("Добавить в друзья"),
                                  10000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("friendButton")), 10000);
        m_standin.control("POST", QStringLiteral("faults"),
                          {{"method", "PUT"}, {"pathPrefix", kRequestsPath}, {"delayMs", 1500}});
        vokarin::test::clickDrawn(m_window, find(QStringLiteral("friendButton")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("friendLoader")), 1000);
        QVERIFY(!shown(QStringLiteral("friendButton")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("friendButton")), 10000);
        QCOMPARE(text(QStringLiteral("friendButton")), QStringLiteral("Заявка отправлена"));
        QCOMPARE(m_standin.log(kRequestsPath).size(), 1);
        QCOMPARE(m_standin.log(kRequestsPath).first()[QStringLiteral("decodedPath")].toString(),
                 kRequestsPath + "aoi");
        // The request waits for the other user: pressing again sends nothing.
        vokarin::test::clickDrawn(m_window, find(QStringLiteral("friendButton")));
        QVERIFY(!shown(QStringLiteral("friendLoader")));
        QTest::qWait(300); // a request would have been sent at once
        QCOMPARE(m_standin.log(kRequestsPath).size(), 1);
    }

    // The avatar chosen the way a user does: a press on the avatar opens the
    // dialog, a double click on the file chooses it.
    void avatarThroughTheDialog()
    {
        QTemporaryDir files;
        const QString path = files.filePath(QStringLiteral("wide.jpg"));
        {
            QImage image(1000, 500, QImage::Format_RGB32);
            image.fill(QColor(0x0a, 0x57, 0x51));
            QPainter(&image).fillRect(0, 0, 500, 500, QColor(0xff, 0x4a, 0x6a));
            QVERIFY(image.save(path, "JPEG", 90));
        }
        openProfile(QStringLiteral("demo"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("avatarChanger")), 10000);
        QObject *dialog =
            find(QStringLiteral("profilePage"))->findChild<QObject *>(QStringLiteral("avatarDialog"));
        QVERIFY(dialog);
        // Where the user has gone in the dialog before.
        dialog->setProperty("currentFolder", QUrl::fromLocalFile(files.path()));
        vokarin::test::clickDrawn(m_window, find(QStringLiteral("avatarChanger")));
        QTRY_VERIFY_WITH_TIMEOUT(dialog->property("visible").toBool(), 5000);
        // The window keeps drawing while the dialog is open.
        vokarin::test::FramesDrawn frames(m_window);
        m_window->update();
        QVERIFY(frames.wait(3000));
        // The file as a user picks it: a double click on its entry, in
        // whichever window the dialog shows.
        QQuickItem *entry = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((entry = findInDialogs(QStringLiteral("fileDialogDelegate0"))) &&
                                     entry->property("fileName").toString() == QLatin1String("wide.jpg"),
                                 5000);
        QQuickWindow *shownIn = entry->window();
        QVERIFY(QTest::qWaitForWindowExposed(shownIn));
        vokarin::test::FramesDrawn drawn(shownIn);
        shownIn->update();
        (void)drawn.wait(2000);
        QVERIFY(!vokarin::test::saveArtifact(shownIn, QStringLiteral("profile-dialog")).isEmpty());
        QTest::mouseDClick(shownIn, Qt::LeftButton, {}, vokarin::test::centreOf(entry));
        QTRY_COMPARE_WITH_TIMEOUT(m_standin.control("GET", QStringLiteral("uploads")).array().size(), 1,
                                  15000);
        const QJsonObject got =
            m_standin.control("GET", QStringLiteral("uploads")).array().first().toObject();
        QCOMPARE(got[QStringLiteral("kind")].toString(), QStringLiteral("avatar"));
        QCOMPARE(got[QStringLiteral("format")].toString(), QStringLiteral("png"));
        QCOMPARE(got[QStringLiteral("width")].toInt(), 250);
        QCOMPARE(got[QStringLiteral("height")].toInt(), 250);
        QTRY_COMPARE_WITH_TIMEOUT(text(QStringLiteral("uploadMessage")),
                                  QStringLiteral("Аватар будет обновлен в скором времени"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(find(QStringLiteral("uploadPreview"))->property("status").toInt(), 1, 5000);
        QVERIFY(!vokarin::test::saveArtifact(m_window, QStringLiteral("profile-uploaded")).isEmpty());
    }
};

QTEST_MAIN(TestProfilePage)
#include "tst_profilepage.moc"
