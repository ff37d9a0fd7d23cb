// The engine's logic on a real mpv without picture (vo=null) against a real
// loopback server: what plays, which message the user gets, the volume,
// recovery. Drawing is covered by tst_videosurface.

#include "logcounter.h"
#include "mediaserver.h"
#include "services/preferences/preferences.h"
#include "testmedia.h"
#include "ui/playback/hlsplayer.h"
#include "ui/playback/hlsplaylist.h"
#include "ui/playback/mpvplayer.h"
#include "ui/playback/playbackengine.h"
#include "ui/store/store.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <mpv/client.h>

#include <clocale>
#include <cmath>
#include <memory>

using namespace vokarin;
using vokarin::test::LogCounter;
using vokarin::test::MediaServer;

namespace {

// Long enough for mpv to open a stream on loopback and play a second of it.
constexpr int playTimeoutMs = 15000;
// Failures are counted once they stop coming: a failure reported per segment
// would add one every few hundred milliseconds.
constexpr int quietWindowMs = 1500;

// One player screen: its preferences in a throw-away file, the store, a
// surface without picture and the engine.
struct Screen {
    QTemporaryDir dir;
    QSettings settings{dir.filePath(QStringLiteral("preferences.ini")), QSettings::IniFormat};
    Preferences preferences{settings};
    Store store;
    QNetworkAccessManager network;
    MpvPlayer surface{MpvPlayer::Output::None};
    PlaybackEngine engine{store, preferences, network};

    Screen() { engine.setSurface(&surface); }
    [[nodiscard]] QString message() const { return store.playerMessage().toString(); }
};

double mpvVolume(MpvPlayer &player)
{
    double volume = -1;
    mpv_get_property(player.handle().get(), "volume", MPV_FORMAT_DOUBLE, &volume);
    return volume;
}

} // namespace

class PlaybackEngineTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void missingSource_data();
    void missingSource();
    void routing_data();
    void routing();
    void failures_data();
    void failures();
    void oneHlsPlayerPerScreen();
    void networkErrorClearedByPlaying();
    void storedVolume_data();
    void storedVolume();
    void setVolume_data();
    void setVolume();
    void bufferFullRecovery();
    void bufferFullReportedByMpv();
    void otherFatalErrorEndsHlsPlayer();
    void chooseVariant_data();
    void chooseVariant();

private:
    std::unique_ptr<MediaServer> m_server;
    QUrl url(const QString &path) const { return m_server->url(path); }
};

void PlaybackEngineTest::initTestCase()
{
    std::setlocale(LC_NUMERIC, "C");
    QString error;
    const QString media = test::sharedTestMedia(&error);
    QVERIFY2(!media.isEmpty(), qPrintable(error));
    m_server = std::make_unique<MediaServer>(media);
    QVERIFY(m_server->start());
}

void PlaybackEngineTest::missingSource_data()
{
    QTest::addColumn<QJsonValue>("source");
    QTest::addColumn<QString>("message");
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << PlaybackEngine::missingSourceMessage;
    QTest::newRow("none") << QJsonValue() << PlaybackEngine::missingSourceMessage;
    QTest::newRow("empty") << QJsonValue(QString()) << PlaybackEngine::missingSourceMessage;
    QTest::newRow("only_auth") << QJsonValue(QStringLiteral("only_auth"))
                               << PlaybackEngine::signedInOnlyMessage;
}

// The message and nothing else: no player, no request, no fade timer.
void PlaybackEngineTest::missingSource()
{
    QFETCH(QJsonValue, source);
    QFETCH(QString, message);
    Screen screen;
    QSignalSpy fade(&screen.engine, &PlaybackEngine::controlsFadeRequested);
    const int requestsBefore = int(m_server->requests().size());

    screen.engine.playSource(source);

    QCOMPARE(screen.message(), message);
    QCOMPARE(screen.engine.hlsPlayer(), nullptr);
    QCOMPARE(fade.count(), 0);
    QVERIFY(!screen.settings.contains(Preferences::volumeKey));
    QCOMPARE(m_server->requests().size(), requestsBefore);
}

void PlaybackEngineTest::routing_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("streamed");
    QTest::addColumn<QString>("message");
    QTest::newRow("master playlist") << "ladder/master.m3u8" << true << QString();
    QTest::newRow("media playlist") << "ladder/v720/index.m3u8" << true << QString();
    QTest::newRow("mp4 plays directly") << "clip.mp4" << false << QString();
    // Streamed, so the HLS player gets an MP4 where it expects a playlist.
    QTest::newRow("mp4 with a query") << "clip.mp4?token=abc" << true << PlaybackEngine::networkErrorMessage;
}

void PlaybackEngineTest::routing()
{
    QFETCH(QString, path);
    QFETCH(bool, streamed);
    QFETCH(QString, message);
    Screen screen;
    screen.store.setPlayerMessage(QStringLiteral("Загрузка..."));
    QSignalSpy fade(&screen.engine, &PlaybackEngine::controlsFadeRequested);

    screen.engine.playSource(url(path).toString());

    QCOMPARE(fade.count(), 1);
    QVERIFY(screen.engine.hlsPlayer());
    if (message.isEmpty()) {
        // Playing: the time values move, "playing" cleared the message.
        QTRY_VERIFY_WITH_TIMEOUT(screen.engine.position() > 1.0, playTimeoutMs);
        QCOMPARE(screen.engine.livePosition(), screen.engine.position());
        QVERIFY(!screen.engine.paused());
        QVERIFY(!screen.engine.livePaused());
        QVERIFY(std::abs(screen.engine.duration() - test::sharedMediaSeconds) < 0.5);
        QCOMPARE(screen.message(), QString());
        QCOMPARE(screen.engine.hlsPlayer()->currentVariant().url.isEmpty(), !streamed);
        if (streamed)
            QVERIFY(screen.engine.bufferPosition() > screen.engine.position());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(screen.message(), message, playTimeoutMs);
    }
}

void PlaybackEngineTest::failures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("logLine");
    // Lines written for the source: one per failure, and a failed stream
    // that can be reloaded fails a second time after its one reload.
    QTest::addColumn<int>("logCount");
    // What the HLS player reported, in order; a file played straight on the
    // surface has nothing reported by it.
    QTest::addColumn<QList<HlsErrorDetail>>("reported");

    const QString network = PlaybackEngine::networkErrorMessage;
    const QString load = PlaybackEngine::loadErrorMessage;
    using D = HlsErrorDetail;
    QTest::newRow("playlist 404") << "nothere.m3u8" << false << network << "Network error" << 1
                                  << QList{D::ManifestLoad};
    QTest::newRow("connection refused")
        << "ladder/master.m3u8" << true << network << "Network error" << 1 << QList{D::ManifestLoad};
    QTest::newRow("all segments failing")
        << "broken/allfail.m3u8" << false << network << "Network error" << 1 << QList{D::FragLoad};
    QTest::newRow("variant 404") << "broken/novariant.m3u8" << false << network << "Network error" << 1
                                 << QList{D::LevelLoad};
    QTest::newRow("corrupt segments")
        << "broken/junk.m3u8" << false << load << "Media error" << 2 << QList{D::FragParsing, D::FragParsing};
    QTest::newRow("corrupt mp4") << "broken/corrupt.mp4" << false << load << "Media error" << 1 << QList<D>();
    QTest::newRow("mp4 404") << "nothere.mp4" << false << network << "Network error" << 1 << QList<D>();
}

void PlaybackEngineTest::failures()
{
    QFETCH(QString, path);
    QFETCH(bool, refused);
    QFETCH(QString, message);
    QFETCH(QString, logLine);
    QFETCH(int, logCount);
    QFETCH(QList<HlsErrorDetail>, reported);
    LogCounter log;
    Screen screen;
    QSignalSpy messages(&screen.store, &Store::playerMessageChanged);

    screen.engine.playSource((refused ? m_server->refusedUrl(path) : url(path)).toString());
    QVERIFY(screen.engine.hlsPlayer());
    QSignalSpy errors(screen.engine.hlsPlayer(), &HlsPlayer::error);

    QTRY_COMPARE_WITH_TIMEOUT(screen.message(), message, playTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(log.count(logLine), logCount, playTimeoutMs);
    QTest::qWait(quietWindowMs);
    QCOMPARE(log.count(logLine), logCount);
    QCOMPARE(log.count(QStringLiteral("Network error")) + log.count(QStringLiteral("Media error")), logCount);
    QCOMPARE(messages.count(), 1);
    QCOMPARE(screen.message(), message);
    QVERIFY(screen.surface.idle());
    QList<HlsErrorDetail> details;
    for (const QList<QVariant> &args : std::as_const(errors)) {
        const auto error = args.at(0).value<HlsError>();
        QVERIFY(error.fatal);
        details.append(error.detail);
    }
    QCOMPARE(details, reported);
}

// Two sources on one screen share one HLS player and one set of handlers: a
// media error is handled once and reloads the stream once.
void PlaybackEngineTest::oneHlsPlayerPerScreen()
{
    LogCounter log;
    Screen screen;
    screen.engine.playSource(url(QStringLiteral("ladder/master.m3u8")).toString());
    QTRY_VERIFY_WITH_TIMEOUT(screen.engine.position() > 0.5, playTimeoutMs);
    HlsPlayer *first = screen.engine.hlsPlayer();
    QSignalSpy loads(&screen.surface, &MpvPlayer::fileStarted);

    screen.engine.playSource(url(QStringLiteral("broken/junk.m3u8")).toString());

    QTRY_COMPARE_WITH_TIMEOUT(log.count(QStringLiteral("Media error")), 2, playTimeoutMs);
    QTest::qWait(quietWindowMs);
    QCOMPARE(log.count(QStringLiteral("Media error")), 2);
    QCOMPARE(screen.engine.hlsPlayer(), first);
    // The stream, and its one reload.
    QCOMPARE(loads.count(), 2);
}

void PlaybackEngineTest::networkErrorClearedByPlaying()
{
    Screen screen;
    screen.engine.playSource(url(QStringLiteral("nothere.m3u8")).toString());
    QTRY_COMPARE_WITH_TIMEOUT(screen.message(), PlaybackEngine::networkErrorMessage, playTimeoutMs);

    screen.engine.playSource(url(QStringLiteral("ladder/master.m3u8")).toString());
    QCOMPARE(screen.message(), PlaybackEngine::networkErrorMessage);
    QTRY_COMPARE_WITH_TIMEOUT(screen.message(), QString(), playTimeoutMs);
    QVERIFY(screen.engine.position() >= 0);
}

void PlaybackEngineTest::storedVolume_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<double>("applied");
    QTest::addColumn<QString>("storedAfter");
    QTest::newRow("absent") << QVariant() << 75.0 << "75";
    QTest::newRow("above 100") << QVariant(QStringLiteral("120")) << 100.0 << "100";
    QTest::newRow("below 0") << QVariant(QStringLiteral("-4")) << 0.0 << "0";
    QTest::newRow("fraction") << QVariant(QStringLiteral("57.25")) << 57.25 << "57.25";
}

// Every play applies the stored volume through setVolume: clamped, stored
// back, shown, and given to mpv.
void PlaybackEngineTest::storedVolume()
{
    QFETCH(QVariant, stored);
    QFETCH(double, applied);
    QFETCH(QString, storedAfter);
    Screen screen;
    if (stored.isValid())
        screen.settings.setValue(Preferences::volumeKey, stored);

    screen.engine.playSource(url(QStringLiteral("clip.mp4")).toString());

    QCOMPARE(screen.engine.volume(), applied);
    QCOMPARE(screen.settings.value(Preferences::volumeKey).toString(), storedAfter);
    // mpv's volume is cubic: the fraction of full amplitude goes in as its cube root.
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(mpvVolume(screen.surface) - 100 * std::cbrt(applied / 100)) < 0.01,
                             playTimeoutMs);
}

void PlaybackEngineTest::setVolume_data()
{
    QTest::addColumn<double>("input");
    QTest::addColumn<double>("shown");
    QTest::addColumn<QString>("stored");
    QTest::newRow("in range") << 40.0 << 40.0 << "40";
    QTest::newRow("fraction") << 33.5 << 33.5 << "33.5";
    QTest::newRow("above") << 101.0 << 100.0 << "100";
    QTest::newRow("below") << -0.5 << 0.0 << "0";
    QTest::newRow("not a number") << qQNaN() << 75.0 << QString();
}

void PlaybackEngineTest::setVolume()
{
    QFETCH(double, input);
    QFETCH(double, shown);
    QFETCH(QString, stored);
    Screen screen;
    QCOMPARE(screen.engine.volume(), 75.0);

    screen.engine.setVolume(input);

    QCOMPARE(screen.engine.volume(), shown);
    QCOMPARE(screen.settings.value(Preferences::volumeKey).toString(), stored);
}

// Buffer full: loading stops at once; 500 ms later the stream loads again
// from where it was (not from where mpv had read ahead to) and plays.
void PlaybackEngineTest::bufferFullRecovery()
{
    LogCounter log;
    Screen screen;
    screen.engine.playSource(url(QStringLiteral("ladder/master.m3u8")).toString());
    QTRY_VERIFY_WITH_TIMEOUT(screen.engine.position() > 3.0, playTimeoutMs);
    HlsPlayer *hls = screen.engine.hlsPlayer();
    QSignalSpy started(&screen.surface, &MpvPlayer::fileStarted);
    QSignalSpy playing(&screen.surface, &MpvPlayer::playing);
    const double reached = screen.engine.position();
    QElapsedTimer clock;
    clock.start();

    Q_EMIT hls->error(HlsError{FailureKind::Media, HlsErrorDetail::BufferFull, false, {}, 0});

    QCOMPARE(log.count(QStringLiteral("Buffer full error encountered, attempting to recover")), 1);
    QTRY_VERIFY_WITH_TIMEOUT(screen.surface.idle(), 2000);
    QVERIFY(started.isEmpty());
    QVERIFY(started.wait(5000));
    QVERIFY2(clock.elapsed() >= PlaybackEngine::bufferRecoveryDelayMs,
             qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(log.count(QStringLiteral("Buffer successfully cleared")), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!playing.isEmpty(), playTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(screen.engine.position() > reached, playTimeoutMs);
    QVERIFY2(screen.engine.position() < reached + 3, qPrintable(QString::number(screen.engine.position())));
    QVERIFY(!screen.engine.paused());
    QCOMPARE(started.count(), 1);
    QCOMPARE(screen.engine.hlsPlayer(), hls);
}

// mpv's own word for a full buffer: its packet queues at the byte ceiling
// while a stream starves. A ceiling far too small for the stream makes it say
// so; with the ceiling back to normal, the recovery's reload plays.
void PlaybackEngineTest::bufferFullReportedByMpv()
{
    LogCounter log;
    Screen screen;
    mpv_handle *mpv = screen.surface.handle().get();
    QCOMPARE(mpv_set_property_string(mpv, "demuxer-max-bytes", "20000"), 0);
    QSignalSpy started(&screen.surface, &MpvPlayer::fileStarted);

    screen.engine.playSource(url(QStringLiteral("ladder/master.m3u8")).toString());
    QTRY_COMPARE_WITH_TIMEOUT(
        log.count(QStringLiteral("Buffer full error encountered, attempting to recover")), 1, playTimeoutMs);
    QCOMPARE(mpv_set_property_string(mpv, "demuxer-max-bytes", "60000000"), 0);

    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 2, playTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(screen.engine.position() > 1.0, playTimeoutMs);
    QCOMPARE(log.count(QStringLiteral("Buffer full error encountered, attempting to recover")), 1);
}

// A fatal failure that is neither network nor media ends the HLS player and
// says nothing; the next stream gets a new one.
void PlaybackEngineTest::otherFatalErrorEndsHlsPlayer()
{
    Screen screen;
    screen.engine.playSource(url(QStringLiteral("ladder/master.m3u8")).toString());
    QTRY_VERIFY_WITH_TIMEOUT(screen.engine.position() > 0.5, playTimeoutMs);
    QPointer<HlsPlayer> hls = screen.engine.hlsPlayer();

    Q_EMIT hls->error(HlsError{FailureKind::Other, HlsErrorDetail::Internal, true, {}, 0});

    QTRY_VERIFY(hls.isNull());
    QCOMPARE(screen.engine.hlsPlayer(), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(screen.surface.idle(), 5000);
    QCOMPARE(screen.message(), QString());

    screen.engine.playSource(url(QStringLiteral("ladder/master.m3u8")).toString());
    QVERIFY(screen.engine.hlsPlayer());
    QTRY_VERIFY_WITH_TIMEOUT(screen.engine.position() > 0.5, playTimeoutMs);
}

void PlaybackEngineTest::chooseVariant_data()
{
    QTest::addColumn<QList<int>>("heights");
    QTest::addColumn<int>("view");
    QTest::addColumn<int>("chosenHeight");
    const QList<int> ladder{1080, 360, 720};
    QTest::newRow("between") << ladder << 480 << 360;
    QTest::newRow("exact") << ladder << 720 << 720;
    QTest::newRow("larger than all") << ladder << 2160 << 1080;
    QTest::newRow("smaller than all") << ladder << 200 << 360;
    QTest::newRow("not laid out yet") << ladder << 0 << 360;
    QTest::newRow("unknown size fits") << QList<int>{0, 1080} << 480 << 0;
}

void PlaybackEngineTest::chooseVariant()
{
    QFETCH(QList<int>, heights);
    QFETCH(int, view);
    QFETCH(int, chosenHeight);
    QList<HlsVariant> variants;
    for (int h : heights)
        variants.append(HlsVariant{QUrl(QStringLiteral("v%1.m3u8").arg(h)), h * 16 / 9, h, h * 1000});
    const int chosen = vokarin::chooseVariant(variants, view);
    QVERIFY(chosen >= 0);
    QCOMPARE(variants.at(chosen).height, chosenHeight);
}

QTEST_MAIN(PlaybackEngineTest)
#include "tst_playbackengine.moc"
