// The player screen as the desktop sees it, in the real client under Xvfb
// playing the stand-in's media, on the test's private session bus: a
// desktop client reads the MPRIS state and sends play/pause, next and
// position; a screen saver service sees the hold while the video plays and
// its release on pause and on leaving; a hint shows under the pointer.

#include "apptestharness.h"
#include "dbusclient.h"
#include "fakescreensaver.h"
#include "playerfixture.h"
#include "signedinclient.h"
#include "standinprocess.h"
#include "ui/pages/player/playerdesktop.h"
#include "ui/store/page.h"
#include "ui/theme/fonts.h"
#include "uidriver.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "app/qmlmodules.h"

using standintest::Standin;
using vokarin::test::DBusClient;
using vokarin::test::FakeScreenSaver;
using vokarin::test::findItem;

namespace {
const QString kNumber = QStringLiteral("number");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
} // namespace

class TestPlayerDesktop : public QObject {
    Q_OBJECT

    Standin m_standin;
    // Keyed by scenario name; the tests take the "anime" id and the "translation" from an entry
    // rather than writing them out.
    QJsonObject m_scenarios;
    std::unique_ptr<vokarin::test::AppHarness> m_app;
    QQuickWindow *m_window = nullptr;
    std::unique_ptr<FakeScreenSaver> m_screenSaver;
    std::unique_ptr<DBusClient> m_desktop;
    // This process's unique bus name, by which holds() picks out its own entries in the fake.
    const QString m_self = QDBusConnection::sessionBus().baseService();

    vokarin::AppServices &services() { return m_app->services(); }
    vokarin::Store &store() { return services().store; }
    // Needs a live m_window, so it works only between init() and cleanup().
    QQuickItem *find(const QString &name) const { return findItem(m_window->contentItem(), name); }
    QQuickItem *page() const { return find(QStringLiteral("playerPage")); }
    QObject *controller() const
    {
        // Looked up afresh on each call, since the page comes and goes while a test runs; with no
        // page the result is null, which engine() and playerDesktop() pass on.
        return page() ? page()->property("controller").value<QObject *>() : nullptr;
    }
    QObject *engine() const
    {
        QObject *c = controller();
        return c ? c->property("engine").value<QObject *>() : nullptr;
    }
    // Without an engine this gives -1, so a polled check such as position() > 1 keeps waiting
    // instead of dereferencing null.
    double position() const { return engine() ? engine()->property("position").toDouble() : -1; }
    vokarin::PlayerDesktop *playerDesktop() const
    {
        QObject *c = controller();
        return c ? c->findChild<vokarin::PlayerDesktop *>() : nullptr;
    }
    // The name the player was given: another test's player may hold the
    // plain one on this bus.
    QString service() const
    {
        // Empty once the player is gone: a test that needs the name after leaving the page must
        // keep a copy.
        vokarin::PlayerDesktop *desktop = playerDesktop();
        return desktop ? desktop->session().publishedName() : QString();
    }
    QVariant playerProperty(const QString &name)
    {
        return m_desktop->property(service(), kPath, kPlayer, name);
    }
    QVariantMap metadata()
    {
        const QVariant value = playerProperty(QStringLiteral("Metadata"));
        // A D-Bus map inside a variant arrives still marshalled as a QDBusArgument, so it has to
        // be cast before its keys can be read.
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    }
    QDBusMessage callPlayer(const QString &method, const QVariantList &arguments = {})
    {
        return m_desktop->call(service(), kPath, kPlayer, method, arguments);
    }
    QJsonObject scenario(const char *name) const { return m_scenarios.value(QLatin1String(name)).toObject(); }

    QJsonObject animeRecord(double anime) { return playertest::animeRecord(m_standin, anime); }

    void openPlayer(double anime, int number, const QString &translation)
    {
        const QString error = playertest::openPlayer(m_standin, store(), anime, number, translation);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(page(), 5000);
        // The page appears before its session is necessarily up; later calls address the player by
        // its published name, so they have to wait for this.
        QTRY_VERIFY_WITH_TIMEOUT(playerDesktop() && playerDesktop()->session().active(), 10000);
    }

    int holds() const { return m_screenSaver->holds(m_self); }

private Q_SLOTS:
    void initTestCase()
    {
        vokarin::Fonts::load();
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the tests run on a private session bus");
        m_screenSaver = std::make_unique<FakeScreenSaver>(QStringLiteral("screensaver"));
        QVERIFY(m_screenSaver->start());
        m_desktop = std::make_unique<DBusClient>(QStringLiteral("desktop"));
        // The playertest helpers report failure as text, and an empty string means success.
        const QString started = playertest::startWithMedia(m_standin);
        QVERIFY2(started.isEmpty(), qPrintable(started));
        m_scenarios = m_standin.control("GET", QStringLiteral("scenarios")).object();
        QVERIFY(!m_scenarios.isEmpty());
    }

    void init()
    {
        m_standin.reset();
        m_app = std::make_unique<vokarin::test::AppHarness>(m_standin.base(),
                                                            QStringLiteral("vokarin-test-desktop"));
        const QString error = vokarin::test::openSignedIn(*m_app, m_standin);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_window = m_app->window();
    }

    void cleanup()
    {
        // Dropped before the application goes, so that no pointer to its window outlives it.
        m_window = nullptr;
        m_app.reset();
    }

    void mediaControlsAndScreenSaver()
    {
        const QJsonObject example = scenario("uploads1080");
        const double anime = example[QStringLiteral("anime")].toDouble();
        const QString translation = example[QStringLiteral("translation")].toString();
        openPlayer(anime, 1, translation);
        // Kept now, because service() answers with an empty string once the page is closed, and
        // the last check needs the name.
        const QString name = service();
        QTRY_VERIFY_WITH_TIMEOUT(position() > 1, 30000);

        // What a "now playing" widget shows.
        QTRY_COMPARE_WITH_TIMEOUT(playerProperty(QStringLiteral("PlaybackStatus")).toString(),
                                  QStringLiteral("Playing"), 10000);
        QVariantMap shown = metadata();
        QCOMPARE(shown.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("1 серия"));
        QCOMPARE(shown.value(QStringLiteral("xesam:album")).toString(),
                 animeRecord(anime)[QStringLiteral("titles")][QStringLiteral("russian")].toString());
        QCOMPARE(shown.value(QStringLiteral("xesam:artist")).toStringList(), QStringList{translation});
        QCOMPARE(shown.value(QStringLiteral("mpris:artUrl")).toString(),
                 animeRecord(anime)[QStringLiteral("poster")].toString());
        // MPRIS gives lengths in microseconds: 60000000 / 1e6 is 60 seconds, compared with the
        // engine's duration to within half a second. The metadata is read again on each try, as
        // the length may become known later than the title.
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(metadata().value(QStringLiteral("mpris:length")).toLongLong() / 1e6 -
                                      engine()->property("duration").toDouble()) < 0.5,
                                 10000);
        const double volume = services().preferences.volume();
        // The preference runs in percent and MPRIS in fractions, so 80 is expected as 0.8.
        QCOMPARE(playerProperty(QStringLiteral("Volume")).toDouble(), volume / 100);
        // The two positions are read one after the other while the video plays on, hence the two
        // seconds of slack.
        QVERIFY(qAbs(playerProperty(QStringLiteral("Position")).toLongLong() / 1e6 - position()) < 2);

        // Playing holds the screen saver off; a pause from the media keys
        // lets it go, playing again holds it once more.
        QTRY_COMPARE_WITH_TIMEOUT(holds(), 1, 10000);
        // The reply shows only that the call was accepted; the pause itself is awaited below, in
        // the engine, on the bus and at the screen saver.
        QCOMPARE(callPlayer(QStringLiteral("PlayPause")).type(), QDBusMessage::ReplyMessage);
        QTRY_VERIFY_WITH_TIMEOUT(engine()->property("paused").toBool(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(playerProperty(QStringLiteral("PlaybackStatus")).toString(),
                                  QStringLiteral("Paused"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(holds(), 0, 10000);
        (void)callPlayer(QStringLiteral("PlayPause"));
        QTRY_VERIFY_WITH_TIMEOUT(!engine()->property("paused").toBool(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(holds(), 1, 10000);

        // A position for the shown track is gone to; one for another is not.
        const QDBusObjectPath track = shown.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>();
        (void)callPlayer(QStringLiteral("SetPosition"), {QVariant::fromValue(track), qlonglong(25'000'000)});
        // 25000000 microseconds is 25 seconds. The upper bound leaves room for playback to run on
        // between polls.
        QTRY_VERIFY_WITH_TIMEOUT(position() >= 25 && position() < 30, 10000);
        // A well-formed object path, so the call differs from the one before only in naming
        // another track.
        const QDBusObjectPath other(QStringLiteral("/net/vokarin/track/other"));
        (void)callPlayer(QStringLiteral("SetPosition"), {QVariant::fromValue(other), qlonglong(3'000'000)});
        // Had the call been obeyed, the position would be near 3 seconds.
        QVERIFY(position() >= 25);

        // The next episode, as the screen's own button has it.
        const bool hasNext = controller()->property("hasNextEpisode").toBool();
        // Checked first, since Next needs somewhere to go and comparing CanGoNext with false would
        // show little.
        QVERIFY2(hasNext, "the example has a second episode in its translation");
        QCOMPARE(playerProperty(QStringLiteral("CanGoNext")).toBool(), hasNext);
        (void)callPlayer(QStringLiteral("Next"));
        // The store moves to the episode first; the title on the bus is polled separately.
        QTRY_COMPARE_WITH_TIMEOUT(store().currentEpisode()[kNumber].toInt(), 2, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(metadata().value(QStringLiteral("xesam:title")).toString(),
                                  QStringLiteral("2 серия"), 5000);

        // Leaving the screen takes the player off the bus and lets the
        // screen saver go.
        store().navigate(vokarin::page::Index, QJsonObject{});
        // From here controller() and engine() return null, so the remaining checks use only the
        // saved name and the fake.
        QTRY_VERIFY_WITH_TIMEOUT(!page(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(holds(), 0, 10000);
        // Asked over the desktop client's own connection, as another program would see it.
        QTRY_VERIFY_WITH_TIMEOUT(!m_desktop->bus().interface()->isServiceRegistered(name).value(), 10000);
    }

    void hintUnderThePointer()
    {
        const QJsonObject example = scenario("uploads1080");
        openPlayer(example[QStringLiteral("anime")].toDouble(), 1,
                   example[QStringLiteral("translation")].toString());
        QTRY_VERIFY_WITH_TIMEOUT(position() > 0.5, 30000);
        QQuickItem *button = find(QStringLiteral("volumeButton"));
        QVERIFY(button);
        // Searched among QObject children, as the hint need not be a visual item that find() would
        // meet.
        QObject *hint = button->findChild<QObject *>(QStringLiteral("hint"));
        QVERIFY(hint);
        // Two moves to neighbouring points, one pixel apart, so that the second is a real movement
        // wherever the pointer was before.
        QTest::mouseMove(m_window, vokarin::test::centreOf(button) + QPoint(1, 0));
        QTest::mouseMove(m_window, vokarin::test::centreOf(button));
        QTRY_VERIFY_WITH_TIMEOUT(hint->property("opened").toBool(), 5000);
        QCOMPARE(hint->property("text").toString(), QStringLiteral("Выключить звук"));
        // Taken while the hint is open; an empty result means that the picture was not saved.
        QVERIFY(!vokarin::test::saveArtifact(m_window, QStringLiteral("player-tooltip")).isEmpty());
        // Half across and a third down, for example 640, 240 in a 1280 by 720 window: over the
        // picture, away from the button.
        QTest::mouseMove(m_window, QPoint(m_window->width() / 2, m_window->height() / 3));
        QTRY_VERIFY_WITH_TIMEOUT(!hint->property("visible").toBool(), 5000);
    }

    // Tab reaches the volume button with a ring and its hint; Enter, as
    // the player's keys act, on release: the sound goes off.
    void keyboardFocus()
    {
        const QJsonObject example = scenario("uploads1080");
        openPlayer(example[QStringLiteral("anime")].toDouble(), 1,
                   example[QStringLiteral("translation")].toString());
        QTRY_VERIFY_WITH_TIMEOUT(position() > 0.5, 30000);
        QQuickItem *button = find(QStringLiteral("volumeButton"));
        QVERIFY(button);
        // Keys go to the active window.
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        // Stops as soon as the button has focus, and after 30 presses at most, so a broken focus
        // chain fails the next check instead of looping forever.
        for (int i = 0; i < 30 && !button->hasActiveFocus(); ++i)
            QTest::keyClick(m_window, Qt::Key_Tab);
        QVERIFY(button->hasActiveFocus());
        QObject *hint = button->findChild<QObject *>(QStringLiteral("hint"));
        QVERIFY(hint);
        QTRY_VERIFY_WITH_TIMEOUT(hint->property("opened").toBool(), 5000);
        // The sound must be on beforehand, or the zero below would prove nothing.
        QVERIFY(engine()->property("volume").toDouble() > 0);
        // keyClick sends both the press and the release, and the button needs the latter.
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(engine()->property("volume").toDouble(), 0.0, 5000);
        // The hint names what the next press would do, so its text flips from switching the sound
        // off to switching it on.
        QTRY_COMPARE_WITH_TIMEOUT(hint->property("text").toString(), QStringLiteral("Включить звук"), 5000);
        QVERIFY(!vokarin::test::saveArtifact(m_window, QStringLiteral("player-focus")).isEmpty());
    }
};

// Creates the application object before the test object, whose m_self already asks for the session
// bus while being constructed.
QTEST_MAIN(TestPlayerDesktop)
#include "tst_playerdesktop.moc"
