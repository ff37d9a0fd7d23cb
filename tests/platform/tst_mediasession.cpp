// The player's place on the session bus (MPRIS), seen from another
// connection on the test's private bus: what the desktop reads, what its
// calls ask of the player, what it is told, and how the name is shared and
// given back.

#include "dbusclient.h"
#include "platform/mediasession.h"
#include "platform/screensaverinhibitor.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using vokarin::MediaSession;
using vokarin::MediaTrack;
using vokarin::test::DBusClient;

namespace {
// The object path and interface names are fixed by the MPRIS standard; desktops look for exactly
// these.
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");

// The id and the length are chosen to make conversions visible: the id turns up inside an object
// path, and the half second must survive the change to whole microseconds.
MediaTrack someTrack()
{
    MediaTrack track;
    track.id = QStringLiteral("17_3_ab12");
    track.title = QStringLiteral("3 серия");
    track.album = QStringLiteral("Тестовое аниме");
    track.artist = QStringLiteral("AniDub");
    track.artUrl = QUrl(QStringLiteral("https://example.net/poster.jpg"));
    track.length = 1440.5;
    return track;
}

// A map nested in a D-Bus reply arrives still packed as a QDBusArgument, which toMap() would turn
// into an empty map; it has to be unpacked with qdbus_cast first.
QVariantMap asMap(const QVariant &value)
{
    return value.canConvert<QDBusArgument>() ? qdbus_cast<QVariantMap>(value.value<QDBusArgument>())
                                             : value.toMap();
}
} // namespace

// Plays both ends of the bus: m_session is the player's side and is built anew for each test,
// while m_client stands for the desktop and lasts for the whole run. Calls made through the client
// come back as signals of the session, which record() turns into text in m_requests.
class TestMediaSession : public QObject {
    Q_OBJECT

    // Each run has a name of its own: other tests may share the bus.
    const QString m_name =
        QStringLiteral("org.mpris.MediaPlayer2.vokarintest%1").arg(QCoreApplication::applicationPid());
    // Made in initTestCase(); stays null in the child process that runs without a bus.
    std::unique_ptr<DBusClient> m_client;
    // Made by init(). Some tests drop it early to free the name.
    std::unique_ptr<MediaSession> m_session;
    // What the session asked of the player, in order of arrival.
    QStringList m_requests;

    // Asks the session for its name instead of assuming m_name, because the session may have had
    // to take another. Needs a live m_session.
    QString service() const { return m_session->publishedName(); }
    QVariant playerProperty(const QString &name)
    {
        return m_client->property(service(), kPath, kPlayer, name);
    }
    QDBusMessage callPlayer(const QString &method, const QVariantList &arguments = {})
    {
        return m_client->call(service(), kPath, kPlayer, method, arguments);
    }

    // Hooks up the session's request signals, so a test that compares the whole list also notices
    // a request too many. A call that should be ignored is tested by an empty list.
    void record(MediaSession *session)
    {
        // Builds a slot that appends a fixed word. The word is captured by value because the slot
        // outlives this call.
        const auto note = [this](const QString &what) { return [this, what] { m_requests.append(what); }; };
        connect(session, &MediaSession::playPauseRequested, this, note(QStringLiteral("playPause")));
        connect(session, &MediaSession::playRequested, this, note(QStringLiteral("play")));
        connect(session, &MediaSession::pauseRequested, this, note(QStringLiteral("pause")));
        connect(session, &MediaSession::nextRequested, this, note(QStringLiteral("next")));
        connect(session, &MediaSession::raiseRequested, this, note(QStringLiteral("raise")));
        // The number is written in its shortest form, so 10.0 appears as "10" and -2.5 as "-2.5";
        // the expected texts in the tables rely on that.
        connect(session, &MediaSession::seekRequested, this,
                [this](double s) { m_requests.append(QStringLiteral("seek %1").arg(s)); });
        connect(session, &MediaSession::positionRequested, this,
                [this](double s) { m_requests.append(QStringLiteral("position %1").arg(s)); });
        connect(session, &MediaSession::rateRequested, this,
                [this](double r) { m_requests.append(QStringLiteral("rate %1").arg(r)); });
        connect(session, &MediaSession::volumeRequested, this,
                [this](double v) { m_requests.append(QStringLiteral("volume %1").arg(v)); });
    }

private Q_SLOTS:
    void initTestCase()
    {
        // In the child process started by withoutBus() the missing bus is the point of the test,
        // so the checks below must not run.
        if (qEnvironmentVariableIsSet("VOKARIN_TEST_NO_BUS"))
            return;
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the tests run on a private session bus");
        m_client = std::make_unique<DBusClient>(QStringLiteral("desktop"));
        QVERIFY(m_client->bus().isConnected());
    }

    void init()
    {
        // Without a bus the session would not become active, and the wait below would fail the
        // child's test before it began.
        if (qEnvironmentVariableIsSet("VOKARIN_TEST_NO_BUS"))
            return;
        m_requests.clear();
        m_session = std::make_unique<MediaSession>(m_name, QStringLiteral("vokarin"),
                                                   QStringLiteral("net.vokarin.papp"));
        // The limits that writes() and readsState() count on.
        m_session->setRateRange(0.25, 2);
        // Connected before publishing, so no request can arrive unrecorded.
        record(m_session.get());
        m_session->publish();
        // The bus grants the name later, so publish() returning does not yet mean that the desktop
        // can find the player.
        QTRY_VERIFY_WITH_TIMEOUT(m_session->active(), 10000);
        // With nobody else holding the name, the session must get the plain one; a name left over
        // from an earlier test would show here.
        QCOMPARE(m_session->publishedName(), m_name);
    }

    void cleanup()
    {
        // Gives up the name, which the next init() asks for again. Harmless where a test has
        // already dropped the session.
        m_session.reset();
        m_requests.clear();
    }

    void requests_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<bool>("canGoNext");
        QTest::addColumn<QStringList>("expected");

        // The path made from the id of someTrack(): a fixed prefix, then "t" and the id. The other
        // path differs in one digit and so names a track that is not playing.
        const QVariant track =
            QVariant::fromValue(QDBusObjectPath(QStringLiteral("/net/vokarin/track/t17_3_ab12")));
        const QVariant otherTrack =
            QVariant::fromValue(QDBusObjectPath(QStringLiteral("/net/vokarin/track/t17_4_ab12")));
        QTest::newRow("play-pause") << "PlayPause" << QVariantList{} << false << QStringList{"playPause"};
        QTest::newRow("play") << "Play" << QVariantList{} << false << QStringList{"play"};
        QTest::newRow("pause") << "Pause" << QVariantList{} << false << QStringList{"pause"};
        // There is no separate stop request; the player is asked to pause.
        QTest::newRow("stop pauses") << "Stop" << QVariantList{} << false << QStringList{"pause"};
        QTest::newRow("next") << "Next" << QVariantList{} << true << QStringList{"next"};
        QTest::newRow("no next episode") << "Next" << QVariantList{} << false << QStringList{};
        // The row allows "next" to show that this has no influence on "Previous".
        QTest::newRow("previous is not offered") << "Previous" << QVariantList{} << true << QStringList{};
        // D-Bus times are 64-bit counts of microseconds and the player's are seconds: 10'000'000
        // becomes 10. The qlonglong gives the argument the type that the method's signature
        // demands.
        QTest::newRow("seek forward")
            << "Seek" << QVariantList{qlonglong(10'000'000)} << false << QStringList{"seek 10"};
        QTest::newRow("seek back") << "Seek" << QVariantList{qlonglong(-2'500'000)} << false
                                   << QStringList{"seek -2.5"};
        QTest::newRow("set position") << "SetPosition" << QVariantList{track, qlonglong(95'000'000)} << false
                                      << QStringList{"position 95"};
        // The desktop may answer late, when another track is on. The track id sent along tells
        // such a call apart, and it is dropped.
        QTest::newRow("position of another track")
            << "SetPosition" << QVariantList{otherTrack, qlonglong(95'000'000)} << false << QStringList{};
        QTest::newRow("negative position")
            << "SetPosition" << QVariantList{track, qlonglong(-1)} << false << QStringList{};
    }

    void requests()
    {
        QFETCH(QString, method);
        QFETCH(QVariantList, arguments);
        QFETCH(bool, canGoNext);
        QFETCH(QStringList, expected);
        // A track has to be set first, as SetPosition is checked against the current one.
        m_session->setTrack(someTrack());
        m_session->setCanGoNext(canGoNext);

        const QDBusMessage reply = callPlayer(method, arguments);
        // A call that is ignored still gets an ordinary reply and not an error.
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        // Compared without waiting: the request must have reached the player by the time the
        // caller has its reply.
        QCOMPARE(m_requests, expected);
    }

    // Raise belongs to the root interface, not to the player's, so callPlayer() does not fit here.
    void raise()
    {
        QCOMPARE(m_client->call(service(), kPath, kRoot, QStringLiteral("Raise")).type(),
                 QDBusMessage::ReplyMessage);
        QCOMPARE(m_requests, QStringList{"raise"});
    }

    // The two properties treat bad values differently: a rate outside the range from 0.25 to 2 is
    // dropped, while a volume is pulled to the nearer end of 0 to 1.
    void writes_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("rate") << "Rate" << QVariant(1.5) << QStringList{"rate 1.5"};
        // 0 lies below the lowest rate too, but it is read as a wish to pause and not dropped.
        QTest::newRow("rate 0 pauses") << "Rate" << QVariant(0.0) << QStringList{"pause"};
        QTest::newRow("rate above the range") << "Rate" << QVariant(4.0) << QStringList{};
        QTest::newRow("rate below the range") << "Rate" << QVariant(0.1) << QStringList{};
        QTest::newRow("volume") << "Volume" << QVariant(0.4) << QStringList{"volume 0.4"};
        QTest::newRow("volume above 1") << "Volume" << QVariant(1.7) << QStringList{"volume 1"};
        QTest::newRow("volume below 0") << "Volume" << QVariant(-0.2) << QStringList{"volume 0"};
    }

    void writes()
    {
        QFETCH(QString, property);
        QFETCH(QVariant, value);
        QFETCH(QStringList, expected);
        // Writing a value that is dropped succeeds as well, so only the recorded requests show the
        // difference.
        const QDBusMessage reply = m_client->setProperty(service(), kPath, kPlayer, property, value);
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(m_requests, expected);
    }

    // Without a track the state is Stopped; the playing flag decides only between Paused and
    // Playing.
    void playbackStatus_data()
    {
        QTest::addColumn<bool>("withTrack");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing chosen") << false << false << "Stopped";
        QTest::newRow("paused") << true << false << "Paused";
        QTest::newRow("playing") << true << true << "Playing";
    }

    void playbackStatus()
    {
        QFETCH(bool, withTrack);
        QFETCH(bool, playing);
        QFETCH(QString, expected);
        if (withTrack)
            m_session->setTrack(someTrack());
        m_session->setPlaying(playing);
        QCOMPARE(playerProperty(QStringLiteral("PlaybackStatus")).toString(), expected);
    }

    // Sets the state on the player's side and reads it back as the desktop would, in the units and
    // types of the bus.
    void readsState()
    {
        m_session->setTrack(someTrack());
        m_session->setPosition(61.25);
        m_session->setVolume(0.35);
        m_session->setRate(1.25);
        m_session->setCanGoNext(true);

        // 61.25 seconds times 1'000'000.
        QCOMPARE(playerProperty(QStringLiteral("Position")).toLongLong(), 61'250'000);
        QCOMPARE(playerProperty(QStringLiteral("Volume")).toDouble(), 0.35);
        QCOMPARE(playerProperty(QStringLiteral("Rate")).toDouble(), 1.25);
        // The range was set in init().
        QCOMPARE(playerProperty(QStringLiteral("MinimumRate")).toDouble(), 0.25);
        QCOMPARE(playerProperty(QStringLiteral("MaximumRate")).toDouble(), 2.0);
        QCOMPARE(playerProperty(QStringLiteral("CanGoNext")).toBool(), true);
        QCOMPARE(playerProperty(QStringLiteral("CanGoPrevious")).toBool(), false);
        QCOMPARE(m_client->property(service(), kPath, kRoot, QStringLiteral("Identity")).toString(),
                 QStringLiteral("vokarin"));
        QCOMPARE(m_client->property(service(), kPath, kRoot, QStringLiteral("DesktopEntry")).toString(),
                 QStringLiteral("net.vokarin.papp"));

        const QVariantMap metadata = asMap(playerProperty(QStringLiteral("Metadata")));
        // The track id must travel as an object path; sent as a plain string it would not convert
        // here.
        QCOMPARE(metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
                 QStringLiteral("/net/vokarin/track/t17_3_ab12"));
        QCOMPARE(metadata.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("3 серия"));
        QCOMPARE(metadata.value(QStringLiteral("xesam:album")).toString(), QStringLiteral("Тестовое аниме"));
        // The bus wants a list of artists, so the single name is wrapped in one.
        QCOMPARE(metadata.value(QStringLiteral("xesam:artist")).toStringList(), QStringList{"AniDub"});
        QCOMPARE(metadata.value(QStringLiteral("mpris:artUrl")).toString(),
                 QStringLiteral("https://example.net/poster.jpg"));
        // 1440.5 seconds times 1'000'000, with the half second kept.
        QCOMPARE(metadata.value(QStringLiteral("mpris:length")).toLongLong(), 1'440'500'000);
    }

    // Widgets follow the player through PropertiesChanged and Seeked; a
    // value set again unchanged tells them nothing.
    void announcesChanges()
    {
        QVERIFY(m_client->bus().connect(service(), kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                        QStringLiteral("PropertiesChanged"), this,
                                        SLOT(onPropertiesChanged(QString, QVariantMap, QStringList))));
        QVERIFY(m_client->bus().connect(service(), kPath, kPlayer, QStringLiteral("Seeked"), this,
                                        SLOT(onSeeked(qlonglong))));
        // Both lists start empty so that the positions checked below count from this test's first
        // change.
        m_changes.clear();
        m_seeks.clear();

        // Six calls make four property changes and one Seeked: the track, the first setPlaying(),
        // the volume and the next flag count, the repeated setPlaying() adds nothing, and the seek
        // has a signal of its own.
        m_session->setTrack(someTrack());
        m_session->setPlaying(true);
        m_session->setPlaying(true);
        m_session->setVolume(0.5);
        m_session->setCanGoNext(true);
        m_session->announceSeek(42);
        QTRY_VERIFY_WITH_TIMEOUT(!m_seeks.isEmpty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_changes.size(), 4, 10000);

        // A track that is not playing moves the status from Stopped to Paused, and this comes in
        // the same signal as the metadata, so a widget does not see one without the other.
        QCOMPARE(m_changes.at(0).value(QStringLiteral("PlaybackStatus")).toString(),
                 QStringLiteral("Paused"));
        QCOMPARE(asMap(m_changes.at(0).value(QStringLiteral("Metadata")))
                     .value(QStringLiteral("xesam:title"))
                     .toString(),
                 QStringLiteral("3 серия"));
        QCOMPARE(m_changes.at(1).value(QStringLiteral("PlaybackStatus")).toString(),
                 QStringLiteral("Playing"));
        QCOMPARE(m_changes.at(2).value(QStringLiteral("Volume")).toDouble(), 0.5);
        QCOMPARE(m_changes.at(3).value(QStringLiteral("CanGoNext")).toBool(), true);
        QCOMPARE(m_seeks, QList<qlonglong>{42'000'000});
        // The test object outlives this test and later sessions use the same name, so the links
        // would otherwise go on filling the lists.
        m_client->bus().disconnect(service(), kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"), this,
                                   SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
        m_client->bus().disconnect(service(), kPath, kPlayer, QStringLiteral("Seeked"), this,
                                   SLOT(onSeeked(qlonglong)));
    }

    // A second copy finds the name held and takes one of its own; leaving
    // gives every name back.
    void sharesAndGivesBackTheName()
    {
        m_session.reset();
        QDBusConnectionInterface *bus = m_client->bus().interface();
        // The bus learns of the release a little later, and registering the name before that would
        // fail.
        QTRY_VERIFY_WITH_TIMEOUT(!bus->isServiceRegistered(m_name).value(), 10000);
        // The other copy: the client's connection holds the plain name.
        QCOMPARE(bus->registerService(m_name).value(), QDBusConnectionInterface::ServiceRegistered);

        MediaSession second(m_name, QStringLiteral("vokarin"), QStringLiteral("net.vokarin.papp"));
        second.publish();
        QTRY_VERIFY_WITH_TIMEOUT(second.active(), 10000);
        // The shared name with ".instance" and the process id appended, a form MPRIS provides for
        // several copies of one player.
        const QString own = m_name + QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid());
        QCOMPARE(second.publishedName(), own);
        QVERIFY(bus->isServiceRegistered(own));
        // Playing without a track still reads as Stopped, the one combination that
        // playbackStatus_data() leaves out. It also shows that the second name is really served.
        second.setPlaying(true);
        QCOMPARE(m_client->property(own, kPath, kPlayer, QStringLiteral("PlaybackStatus")).toString(),
                 QStringLiteral("Stopped"));

        second.withdraw();
        QTRY_VERIFY_WITH_TIMEOUT(!bus->isServiceRegistered(own).value(), 10000);
        // The plain name must be free again, or the next init() would end up with an instance name
        // and fail.
        QVERIFY(bus->unregisterService(m_name));
    }

    // Withdrawn before the bus has answered: the name granted later is
    // given back all the same.
    void withdrawnWhileAsking()
    {
        // The session from init() already holds the name and would hide whether the new one gives
        // it back.
        m_session.reset();
        auto session = std::make_unique<MediaSession>(m_name, QStringLiteral("vokarin"), QStringLiteral("x"));
        session->publish();
        // No event loop runs between the two calls, so the answer to the request cannot have been
        // handled yet.
        session->withdraw();
        QVERIFY(!session->active());
        // One connection's calls are answered in order: once the bus has
        // answered this one, it has seen the request and the release.
        QDBusConnectionInterface *own = QDBusConnection::sessionBus().interface();
        QVERIFY(!own->isServiceRegistered(m_name).value());
        // Asked once more over the desktop's connection, whose view does not depend on the order
        // of calls on the first.
        QVERIFY(!m_client->bus().interface()->isServiceRegistered(m_name).value());
    }

    // With no session bus at all the player plays on: nothing is published,
    // nothing waits, and each piece says so once however often it is asked.
    void withoutBus()
    {
        // This branch is the child process. It does the actual work, and by returning here it also
        // keeps the child from starting a child of its own.
        if (qEnvironmentVariableIsSet("VOKARIN_TEST_NO_BUS")) {
            // Two rounds with new objects, so a notice that is remembered per object and not per
            // process would appear twice in the output.
            for (int i = 0; i < 2; ++i) {
                MediaSession session(m_name, QStringLiteral("vokarin"), QStringLiteral("net.vokarin.papp"));
                session.publish();
                session.setPlaying(true);
                // Checked at once: with no bus there is nothing to wait for.
                QVERIFY(!session.active());
                vokarin::ScreenSaverInhibitor holder(QStringLiteral("vokarin"), QStringLiteral("test"));
                holder.setInhibited(true);
                holder.setInhibited(false);
            }
            return;
        }
        // This test again, in a process without a bus; no display either,
        // or the bus library would start a bus for it.
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.remove(QStringLiteral("DISPLAY"));
        // Tells initTestCase() and init() to skip the bus and sends the child into the branch
        // above.
        environment.insert(QStringLiteral("VOKARIN_TEST_NO_BUS"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        // Log messages normally go to the error stream, and they are counted below together with
        // the rest.
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The argument makes QtTest run this one function only.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("withoutBus")});
        QVERIFY(child.waitForFinished(60000));
        const QString output = QString::fromUtf8(child.readAll());
        // On failure the child's whole output becomes the message, as its own checks would
        // otherwise be lost.
        QVERIFY2(child.exitCode() == 0, qPrintable(output));
        QCOMPARE(output.count(QStringLiteral("No session bus: media keys")), 1);
        QCOMPARE(output.count(QStringLiteral("No session bus: the screen may blank")), 1);
    }

public Q_SLOTS:
    // The receivers are public because QtTest runs private slots as tests.
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &)
    {
        // The signal covers all interfaces of the object, and only the player's changes are
        // counted.
        if (interface == kPlayer)
            m_changes.append(changed);
    }
    void onSeeked(qlonglong position) { m_seeks.append(position); }

private:
    // One entry per signal, in order of arrival; announcesChanges() checks them by position.
    QList<QVariantMap> m_changes;
    QList<qlonglong> m_seeks;
};

QTEST_GUILESS_MAIN(TestMediaSession)
#include "tst_mediasession.moc"
