// The engine's logic on a real mpv without picture (vo=null) against a real
// loopback server: what plays, which failures it tells of, the volume,
// recovery. Drawing is covered by tst_videosurface.

#include "logcounter.h"
#include "mediaserver.h"
#include "services/preferences/preferences.h"
#include "testmedia.h"
#include "ui/playback/hlsplayer.h"
#include "ui/playback/hlsplaylist.h"
#include "ui/playback/libmpv.h"
#include "ui/playback/mpvplayer.h"
#include "ui/playback/playbackengine.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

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

// One player screen: its preferences in a throw-away file, a player without
// picture and the engine.
struct Screen {
    QTemporaryDir dir;
    QSettings settings{dir.filePath(QStringLiteral("preferences.ini")), QSettings::IniFormat};
    Preferences preferences{settings};
    QNetworkAccessManager network;
    MpvPlayer player{MpvPlayer::Output::None};
    PlaybackEngine engine{preferences, network};
    // What the engine told the screen.
    QList<PlaybackEngine::Failure> failures;
    int playing = 0;

    Screen()
    {
        engine.setPlayer(&player);
        QObject::connect(&engine, &PlaybackEngine::failed, &engine,
                         [this](PlaybackEngine::Failure kind) { failures << kind; });
        QObject::connect(&engine, &PlaybackEngine::playing, &engine, [this] { ++playing; });
    }
};

double mpvVolume(MpvPlayer &player)
{
    double volume = -1;
    LibMpv::get().get_property(player.handle().get(), "volume", MPV_FORMAT_DOUBLE, &volume);
    return volume;
}

// The sample rate of the audio mpv decodes; 0 while there is none.
qint64 decodedSampleRate(MpvPlayer &player)
{
    qint64 rate = 0;
    LibMpv::get().get_property(player.handle().get(), "audio-params/samplerate", MPV_FORMAT_INT64, &rate);
    return rate;
}

} // namespace

class PlaybackEngineTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void missingSource_data();
    void missingSource();
    void schemeRelativeSourceIsReadAsHttps();
    void masterWithoutWebVariants_data();
    void masterWithoutWebVariants();
    void decoderThreadsFollowThePicture_data();
    void decoderThreadsFollowThePicture();
    void seekTo_data();
    void seekTo();
    void seekRightAfterPlaySource_data();
    void seekRightAfterPlaySource();
    void routing_data();
    void routing();
    void fragmentLoadingToldOncePerFragment_data();
    void fragmentLoadingToldOncePerFragment();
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
    void audioRendition_data();
    void audioRendition();
    void loadWithOptions_data();
    void loadWithOptions();
    void endOfSource_data();
    void endOfSource();
    void seekWhilePaused_data();
    void seekWhilePaused();
    void streamCutOff();
    void playlistReadBounded_data();
    void playlistReadBounded();
    void addressQueriesNeverLogged();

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
    // The same rendition under an address holding a comma, which must reach
    // mpv as one value.
    m_server->addFile(QStringLiteral("separate/comma.m3u8"),
                      "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"sound\",NAME=\"a\",DEFAULT=YES,"
                      "URI=\"audio/index.m3u8?range=0,40\"\n"
                      "#EXT-X-STREAM-INF:BANDWIDTH=464000,RESOLUTION=640x360,AUDIO=\"sound\"\n"
                      "video/index.m3u8\n");
}

void PlaybackEngineTest::missingSource_data()
{
    QTest::addColumn<QJsonValue>("source");
    QTest::addColumn<PlaybackEngine::Failure>("failure");
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << PlaybackEngine::Failure::MissingSource;
    QTest::newRow("none") << QJsonValue() << PlaybackEngine::Failure::MissingSource;
    QTest::newRow("empty") << QJsonValue(QString()) << PlaybackEngine::Failure::MissingSource;
    QTest::newRow("only_auth") << QJsonValue(QStringLiteral("only_auth"))
                               << PlaybackEngine::Failure::SignedInOnly;
    // mpv opens far more than web addresses; a provider's answer must not
    // make it read a local file or run one of its own protocols.
    const auto missing = PlaybackEngine::Failure::MissingSource;
    QTest::newRow("local file") << QJsonValue(QStringLiteral("file:///etc/passwd")) << missing;
    QTest::newRow("bare path") << QJsonValue(QStringLiteral("/etc/passwd")) << missing;
    QTest::newRow("filter graph") << QJsonValue(QStringLiteral("lavfi://color")) << missing;
    QTest::newRow("libav protocol") << QJsonValue(QStringLiteral("av://lavfi:testsrc")) << missing;
    // An edit list around a file the server would serve: a request would show.
    QTest::newRow("edit list") << QJsonValue(QStringLiteral("edl://") +
                                             url(QStringLiteral("clip.mp4")).toString() +
                                             QStringLiteral(",0,5"))
                               << missing;
}

// The failure and nothing else: no player, no request, no fade timer, and
// nothing handed to the player.
void PlaybackEngineTest::missingSource()
{
    QFETCH(QJsonValue, source);
    QFETCH(PlaybackEngine::Failure, failure);
    Screen screen;
    QSignalSpy fade(&screen.engine, &PlaybackEngine::controlsFadeRequested);
    const int requestsBefore = int(m_server->requests().size());

    screen.engine.playSource(source);

    QCOMPARE(screen.engine.failure(), failure);
    QCOMPARE(screen.failures, QList{failure});
    QCOMPARE(screen.engine.hlsPlayer(), nullptr);
    QCOMPARE(fade.count(), 0);
    QVERIFY(!screen.settings.contains(Preferences::volumeKey));
    QCOMPARE(m_server->requests().size(), requestsBefore);
    // Every load takes a token at once: none was taken.
    QCOMPARE(screen.player.newestToken(), quint64(0));
    QVERIFY(screen.player.idle());
}

// "//host/…" is a web address without its scheme: it is fetched as https.
// The port refuses connections, so the failure comes at once and names the
// address that was tried.
void PlaybackEngineTest::schemeRelativeSourceIsReadAsHttps()
{
    const QUrl refused = m_server->refusedUrl(QStringLiteral("ladder/master.m3u8"));
    QVERIFY(refused.isValid());
    const QString relative =
        QStringLiteral("//%1:%2/ladder/master.m3u8").arg(refused.host()).arg(refused.port());
    Screen screen;

    screen.engine.playSource(relative);

    QVERIFY(screen.engine.hlsPlayer());
    QSignalSpy errors(screen.engine.hlsPlayer(), &HlsPlayer::error);
    QTRY_COMPARE_WITH_TIMEOUT(screen.engine.failure(), PlaybackEngine::Failure::Network, playTimeoutMs);
    QCOMPARE(errors.count(), 1);
    const auto error = errors.first().at(0).value<HlsError>();
    QCOMPARE(error.detail, HlsErrorDetail::ManifestLoad);
    QCOMPARE(error.url, QUrl(QStringLiteral("https:") + relative));
}

void PlaybackEngineTest::masterWithoutWebVariants_data()
{
    QTest::addColumn<QStringList>("variants");
    // The variant that plays, relative to the server; empty: none may.
    QTest::addColumn<QString>("played");
    QTest::newRow("local files") << QStringList{QStringLiteral("file:///etc/passwd"),
                                                QStringLiteral("file:///dev/zero")}
                                 << QString();
    QTest::newRow("mpv's own protocols")
        << QStringList{QStringLiteral("lavfi://color"), QStringLiteral("av://lavfi:testsrc"),
                       QStringLiteral("edl://") + url(QStringLiteral("clip.mp4")).toString(),
                       QStringLiteral("memory://#EXTM3U")}
        << QString();
    QTest::newRow("web address without a host")
        << QStringList{QStringLiteral("http:///etc/passwd")} << QString();
    QTest::newRow("one web variant among them")
        << QStringList{QStringLiteral("file:///etc/passwd"), QStringLiteral("v360/index.m3u8")}
        << QStringLiteral("ladder/v360/index.m3u8");
}

// A master playlist is a provider's text too: its variants go to mpv only
// when they are web addresses. With none left the stream fails as a playlist
// that cannot be read, before mpv is handed anything.
void PlaybackEngineTest::masterWithoutWebVariants()
{
    QFETCH(QStringList, variants);
    QFETCH(QString, played);
    QByteArray master = "#EXTM3U\n";
    for (const QString &variant : std::as_const(variants))
        master += "#EXT-X-STREAM-INF:BANDWIDTH=464000,RESOLUTION=640x360\n" + variant.toUtf8() + '\n';
    // Beside the ladder, so that a relative variant is one of its own.
    const QString path = QStringLiteral("ladder/written-%1.m3u8").arg(qHash(QString::fromUtf8(master)));
    m_server->addFile(path, master);
    const qsizetype requestsBefore = m_server->requests().size();
    Screen screen;

    screen.engine.playSource(url(path).toString());

    HlsPlayer *hls = screen.engine.hlsPlayer();
    QVERIFY(hls);
    QSignalSpy errors(hls, &HlsPlayer::error);
    QSignalSpy parsed(hls, &HlsPlayer::manifestParsed);
    if (played.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, playTimeoutMs);
        const auto error = errors.first().at(0).value<HlsError>();
        QVERIFY(error.fatal);
        QCOMPARE(error.detail, HlsErrorDetail::ManifestParsing);
        QCOMPARE(screen.engine.failure(), PlaybackEngine::Failure::Network);
        QCOMPARE(parsed.count(), 0);
        QCOMPARE(screen.player.newestToken(), quint64(0));
        QVERIFY(screen.player.idle());
        QCOMPARE(m_server->requests().mid(requestsBefore), QStringList{path});
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(parsed.count(), 1, playTimeoutMs);
    const auto manifest = parsed.first().at(0).value<HlsManifest>();
    QCOMPARE(manifest.levels.size(), 1);
    QCOMPARE(manifest.levels.first().url, url(played));
    QTRY_VERIFY_WITH_TIMEOUT(screen.engine.position() > 0.5, playTimeoutMs);
    QCOMPARE(hls->currentVariant().url, url(played));
    QVERIFY(errors.isEmpty());
}

void PlaybackEngineTest::decoderThreadsFollowThePicture_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("threads");
    const int capped = std::min(QThread::idealThreadCount() + 1, 4);
    QTest::newRow("a file, its height not known") << QStringLiteral("clip.mp4") << capped;
    QTest::newRow("a 360-line variant") << QStringLiteral("640x360") << capped;
    QTest::newRow("a 1080-line variant") << QStringLiteral("1920x1080") << capped;
    // ffmpeg's own count: a thread a core and one more.
    QTest::newRow("a 2160-line variant") << QStringLiteral("3840x2160") << 0;
}

// The decoder takes few threads for what few decode easily, each keeping
// pictures of its own, and every core it may want for a taller picture; mpv
// holds the count while the file plays, on every libmpv.
void PlaybackEngineTest::decoderThreadsFollowThePicture()
{
    QFETCH(QString, source);
    QFETCH(int, threads);
    QString path = source;
    if (!source.endsWith(QLatin1String(".mp4"))) {
        path = QStringLiteral("ladder/sized-%1.m3u8").arg(source);
        m_server->addFile(path, "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=464000,RESOLUTION=" + source.toUtf8() +
                                    "\nv360/index.m3u8\n");
    }
    Screen screen;

    screen.engine.playSource(url(path).toString());

    QTRY_VERIFY_WITH_TIMEOUT(screen.engine.position() > 0.5, playTimeoutMs);
    qint64 held = -1;
    QCOMPARE(
        LibMpv::get().get_property(screen.player.handle().get(), "vd-lavc-threads", MPV_FORMAT_INT64, &held),
        0);
    QCOMPARE(held, qint64(threads));
}

void PlaybackEngineTest::seekTo_data()
{
    QTest::addColumn<QJsonValue>("seconds");
    // A file plays first; otherwise the player has none.
    QTest::addColumn<bool>("playing");
    // The shown position after the seek: not a number when the seek is
    // ignored, infinity for the live duration.
    QTest::addColumn<double>("target");
    const double ignored = qQNaN();
    const double end = qInf();
    QTest::newRow("whole second") << QJsonValue(12) << false << 12.0;
    QTest::newRow("fraction below a half") << QJsonValue(12.4) << false << 12.0;
    QTest::newRow("half goes up") << QJsonValue(12.5) << false << 13.0;
    QTest::newRow("just below zero") << QJsonValue(-0.4) << false << 0.0;
    QTest::newRow("below zero") << QJsonValue(-3) << false << 0.0;
    QTest::newRow("zero") << QJsonValue(0) << false << 0.0;
    QTest::newRow("beyond the duration known before a file") << QJsonValue(5000) << false << end;
    QTest::newRow("inside a playing file") << QJsonValue(12.4) << true << 12.0;
    QTest::newRow("beyond the end of a playing file") << QJsonValue(100) << true << end;
    QTest::newRow("not a number") << QJsonValue(qQNaN()) << false << ignored;
    QTest::newRow("text") << QJsonValue(QStringLiteral("12")) << false << ignored;
    QTest::newRow("null") << QJsonValue() << false << ignored;
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << false << ignored;
    QTest::newRow("true") << QJsonValue(true) << false << ignored;
}

// The shown position follows a seek at once; the player follows it too.
void PlaybackEngineTest::seekTo()
{
    QFETCH(QJsonValue, seconds);
    QFETCH(bool, playing);
    QFETCH(double, target);
    Screen screen;
    if (playing) {
        screen.engine.playSource(url(QStringLiteral("clip.mp4")).toString());
        QTRY_VERIFY_WITH_TIMEOUT(screen.engine.position() > 0.5, playTimeoutMs);
        QVERIFY(std::abs(screen.engine.duration() - test::sharedMediaSeconds) < 0.5);
    } else {
        screen.engine.seekTo(7);
        QCOMPARE(screen.engine.position(), 7.0);
    }
    const double before = screen.engine.position();
    QSignalSpy changed(&screen.engine, &PlaybackEngine::timeChanged);
    // Every position the screen is given from the seek on.
    QList<double> given;
    QObject::connect(&screen.engine, &PlaybackEngine::timeChanged, &screen.engine,
                     [&] { given << screen.engine.position(); });
    // The interface thread busy a moment, as on a loaded machine: mpv's
    // reports of the playing position queue up behind the seek.
    if (playing)
        QThread::msleep(200);

    screen.engine.seekTo(seconds);

    if (std::isnan(target)) {
        QCOMPARE(screen.engine.position(), before);
        QVERIFY(changed.isEmpty());
        return;
    }
    const double expected = std::isinf(target) ? screen.engine.duration() : target;
    QCOMPARE(screen.engine.position(), expected);
    if (playing && !std::isinf(target)) {
        // Playing on from there.
        QTRY_VERIFY_WITH_TIMEOUT(screen.engine.position() > expected + 0.5 &&
                                     screen.engine.position() < expected + 3,
                                 playTimeoutMs);
        // mpv's reports from before the seek did not take the timeline back.
        const double lowest = *std::min_element(given.cbegin(), given.cend());
        QVERIFY2(lowest >= expected - PlaybackEngine::seekArrivalSeconds,
                 qPrintable(QString::number(lowest)));
    }
}

void PlaybackEngineTest::seekRightAfterPlaySource_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    const QString stream = QStringLiteral("ladder/master.m3u8");
    const QString file = QStringLiteral("clip.mp4");
    QTest::newRow("first source") << QString() << file;
    QTest::newRow("file after a stream") << stream << file;
    QTest::newRow("stream after a file") << file << stream;
    QTest::newRow("stream after a stream") << stream << QStringLiteral("ladder/v720/index.m3u8");
}

// A resume right after a new source is asked for lands in the new source
// once it has opened, never in the one still playing.
void PlaybackEngineTest::seekRightAfterPlaySource()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    constexpr double target = 20;
    // Positions the player reported before the new source opened: the one
    // still playing must not have jumped.
    QList<double> before;
    bool opened = false;
    Screen screen;
    if (!first.isEmpty()) {
        screen.engine.playSource(url(first).toString());
        QTRY_VERIFY_WITH_TIMEOUT(screen.engine.position() > 1, playTimeoutMs);
    }
    const quint64 tokenBefore = screen.player.newestToken();
    connect(&screen.player, &MpvPlayer::fileLoaded, &screen.engine, [&](quint64 token) {
        if (token > tokenBefore)
            opened = true;
    });
    connect(&screen.player, &MpvPlayer::timeUpdate, &screen.engine, [&] {
        if (!opened)
            before.append(screen.player.position());
    });

    screen.engine.playSource(url(second).toString());
    screen.engine.seekTo(target);

    QCOMPARE(screen.engine.position(), target);
    QTRY_VERIFY_WITH_TIMEOUT(opened, playTimeoutMs);
    // From 0 the new source could not get there within the wait.
    QTRY_VERIFY_WITH_TIMEOUT(screen.engine.position() >= target - 0.5, playTimeoutMs);
    QVERIFY2(screen.engine.position() < target + 5, qPrintable(QString::number(screen.engine.position())));
    for (double position : std::as_const(before))
        QVERIFY2(position < target / 2, qPrintable(QString::number(position)));
}

void PlaybackEngineTest::routing_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("streamed");
    QTest::addColumn<PlaybackEngine::Failure>("failure");
    // The playlist of a separate audio rendition, which has to be fetched for
    // the sound; empty when the sound is in the media played.
    QTest::addColumn<QString>("audioPlaylist");
    QTest::newRow("master playlist") << "ladder/master.m3u8" << true << PlaybackEngine::Failure::None
                                     << QString();
    QTest::newRow("media playlist") << "ladder/v720/index.m3u8" << true << PlaybackEngine::Failure::None
                                    << QString();
    QTest::newRow("master with a separate audio rendition")
        << "separate/master.m3u8" << true << PlaybackEngine::Failure::None << "separate/audio/index.m3u8";
    QTest::newRow("audio rendition address with a comma")
        << "separate/comma.m3u8" << true << PlaybackEngine::Failure::None << "separate/audio/index.m3u8";
    QTest::newRow("segments encrypted with AES-128")
        << "shapes/aes/index.m3u8" << true << PlaybackEngine::Failure::None << QString();
    QTest::newRow("fragmented MP4 segments")
        << "shapes/fmp4/index.m3u8" << true << PlaybackEngine::Failure::None << QString();
    QTest::newRow("mp4 plays directly") << "clip.mp4" << false << PlaybackEngine::Failure::None << QString();
    // Streamed, so the HLS player gets an MP4 where it expects a playlist.
    QTest::newRow("mp4 with a query")
        << "clip.mp4?token=abc" << true << PlaybackEngine::Failure::Network << QString();
}

void PlaybackEngineTest::routing()
{
    QFETCH(QString, path);
    QFETCH(bool, streamed);
    QFETCH(PlaybackEngine::Failure, failure);
    QFETCH(QString, audioPlaylist);
    Screen screen;
    // No sound device here: mpv would drop the audio track. A null output
    // still decodes it.
    QCOMPARE(LibMpv::get().set_property_string(screen.player.handle().get(), "ao", "null"), 0);
    const int audioRequestsBefore = audioPlaylist.isEmpty() ? 0 : m_server->count(audioPlaylist);
    QSignalSpy fade(&screen.engine, &PlaybackEngine::controlsFadeRequested);

    screen.engine.playSource(url(path).toString());

    QCOMPARE(fade.count(), 1);
    QVERIFY(screen.engine.hlsPlayer());
    if (failure == PlaybackEngine::Failure::None) {
        // Playing: the time values move, and the screen was told it plays.
        QTRY_VERIFY_WITH_TIMEOUT(screen.engine.position() > 1.0, playTimeoutMs);
        QCOMPARE(screen.engine.position(), screen.engine.position());
        QVERIFY(!screen.engine.paused());
        QVERIFY(!screen.engine.paused());
        QVERIFY(std::abs(screen.engine.duration() - test::sharedMediaSeconds) < 0.5);
        QVERIFY(screen.playing > 0);
        QCOMPARE(screen.failures, QList<PlaybackEngine::Failure>());
        QCOMPARE(screen.engine.hlsPlayer()->currentVariant().url.isEmpty(), !streamed);
        if (streamed)
            QVERIFY(screen.engine.bufferPosition() > screen.engine.position());
        // The sound plays too: an audio track is decoded into the output.
        QTRY_VERIFY_WITH_TIMEOUT(decodedSampleRate(screen.player) > 0, playTimeoutMs);
        if (!audioPlaylist.isEmpty())
            QVERIFY(m_server->count(audioPlaylist) > audioRequestsBefore);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(screen.engine.failure(), failure, playTimeoutMs);
    }
}

void PlaybackEngineTest::fragmentLoadingToldOncePerFragment_data()
{
    QTest::addColumn<QString>("path");
    // Its own segments are in the playlist given.
    QTest::newRow("media playlist") << "ladder/v360/index.m3u8";
    // The variant's segments are in a playlist the master names.
    QTest::newRow("master playlist") << "ladder/master.m3u8";
}

// mpv tells how far its buffer reaches many times a second while it reads;
// the engine tells the console and the buffer position once per fragment,
// and asks for no playlist to do so: the engine reads the variant's playlist
// only when it was the one given. The shared media has 2 s segments.
void PlaybackEngineTest::fragmentLoadingToldOncePerFragment()
{
    QFETCH(QString, path);
    const QString variant = QStringLiteral("ladder/v360/index.m3u8");
    const auto engineReads = [&] { return m_server->count(variant) - m_server->countByMpv(variant); };
    const int engineReadsBefore = engineReads();
    Screen screen;
    screen.engine.playSource(url(path).toString());
    QVERIFY(screen.engine.hlsPlayer());
    QSignalSpy loads(screen.engine.hlsPlayer(), &HlsPlayer::fragLoading);
    // mpv reads ahead to the end of the 40 s stream.
    QTRY_VERIFY_WITH_TIMEOUT(screen.engine.bufferPosition() > test::sharedMediaSeconds - 2.5, playTimeoutMs);

    constexpr double segmentSeconds = 2;
    QVERIFY(loads.count() >= 1);
    QVERIFY2(loads.count() <= test::sharedMediaSeconds / segmentSeconds + 1,
             qPrintable(QString::number(loads.count())));
    int fragment = -1;
    for (const QList<QVariant> &load : std::as_const(loads)) {
        const auto told = load.first().value<HlsFragmentLoad>();
        const int index = int(told.targetBufferTime / segmentSeconds);
        QVERIFY2(index != fragment, qPrintable(QString::number(told.targetBufferTime)));
        fragment = index;
        QVERIFY(!told.url.isEmpty());
    }
    QCOMPARE(screen.engine.bufferPosition(), loads.last().first().value<HlsFragmentLoad>().targetBufferTime);
    QVERIFY(m_server->countByMpv(variant) > 0);
    QCOMPARE(engineReads() - engineReadsBefore, path == variant ? 1 : 0);
}

void PlaybackEngineTest::failures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<PlaybackEngine::Failure>("failure");
    QTest::addColumn<QString>("logLine");
    // Lines written for the source: one per failure, and a failed stream
    // that can be reloaded fails a second time after its one reload.
    QTest::addColumn<int>("logCount");
    // What the HLS player reported, in order; a file played straight on the
    // player has nothing reported by it.
    QTest::addColumn<QList<HlsErrorDetail>>("reported");

    const auto network = PlaybackEngine::Failure::Network;
    const auto load = PlaybackEngine::Failure::Media;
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
    QFETCH(PlaybackEngine::Failure, failure);
    QFETCH(QString, logLine);
    QFETCH(int, logCount);
    QFETCH(QList<HlsErrorDetail>, reported);
    LogCounter log;
    Screen screen;

    screen.engine.playSource((refused ? m_server->refusedUrl(path) : url(path)).toString());
    QVERIFY(screen.engine.hlsPlayer());
    QSignalSpy errors(screen.engine.hlsPlayer(), &HlsPlayer::error);

    QTRY_COMPARE_WITH_TIMEOUT(screen.engine.failure(), failure, playTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(log.count(logLine), logCount, playTimeoutMs);
    QTest::qWait(quietWindowMs);
    QCOMPARE(log.count(logLine), logCount);
    QCOMPARE(log.count(QStringLiteral("Network error")) + log.count(QStringLiteral("Media error")), logCount);
    // One failure told for each line.
    QCOMPARE(screen.failures, QList<PlaybackEngine::Failure>(logCount, failure));
    QCOMPARE(screen.engine.failure(), failure);
    QVERIFY(screen.player.idle());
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
    QSignalSpy loads(&screen.player, &MpvPlayer::fileStarted);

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
    QTRY_COMPARE_WITH_TIMEOUT(screen.engine.failure(), PlaybackEngine::Failure::Network, playTimeoutMs);

    screen.engine.playSource(url(QStringLiteral("ladder/master.m3u8")).toString());
    // A new source has not failed (yet); the screen learns when it plays.
    QCOMPARE(screen.engine.failure(), PlaybackEngine::Failure::None);
    QTRY_VERIFY_WITH_TIMEOUT(screen.playing > 0, playTimeoutMs);
    QCOMPARE(screen.failures, QList{PlaybackEngine::Failure::Network});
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
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(mpvVolume(screen.player) - 100 * std::cbrt(applied / 100)) < 0.01,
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
    QSignalSpy started(&screen.player, &MpvPlayer::fileStarted);
    QSignalSpy playing(&screen.player, &MpvPlayer::playing);
    const double reached = screen.engine.position();
    QElapsedTimer clock;
    clock.start();

    Q_EMIT hls->error(HlsError{FailureKind::Media, HlsErrorDetail::BufferFull, false, {}, 0});

    QCOMPARE(log.count(QStringLiteral("Buffer full error encountered, attempting to recover")), 1);
    QTRY_VERIFY_WITH_TIMEOUT(screen.player.idle(), 2000);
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
    mpv_handle *mpv = screen.player.handle().get();
    QCOMPARE(LibMpv::get().set_property_string(mpv, "demuxer-max-bytes", "20000"), 0);
    QSignalSpy started(&screen.player, &MpvPlayer::fileStarted);

    screen.engine.playSource(url(QStringLiteral("ladder/master.m3u8")).toString());
    QTRY_COMPARE_WITH_TIMEOUT(
        log.count(QStringLiteral("Buffer full error encountered, attempting to recover")), 1, playTimeoutMs);
    QCOMPARE(LibMpv::get().set_property_string(mpv, "demuxer-max-bytes", "60000000"), 0);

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
    QTRY_VERIFY_WITH_TIMEOUT(screen.player.idle(), 5000);
    QCOMPARE(screen.engine.failure(), PlaybackEngine::Failure::None);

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
    // A 1024 x 650 window is sharp only at 720 lines.
    QTest::newRow("between") << ladder << 650 << 720;
    QTest::newRow("just above a step") << ladder << 361 << 720;
    QTest::newRow("exact") << ladder << 720 << 720;
    QTest::newRow("larger than all") << ladder << 2160 << 1080;
    QTest::newRow("smaller than all") << ladder << 200 << 360;
    QTest::newRow("not laid out yet") << ladder << 0 << 360;
    QTest::newRow("unknown height beside known ones") << QList<int>{0, 1080} << 480 << 1080;
    QTest::newRow("no height known: the first") << QList<int>{0, 0} << 480 << 0;
}

void PlaybackEngineTest::chooseVariant()
{
    QFETCH(QList<int>, heights);
    QFETCH(int, view);
    QFETCH(int, chosenHeight);
    QList<HlsVariant> variants;
    for (int h : heights)
        variants.append(HlsVariant{QUrl(QStringLiteral("v%1.m3u8").arg(h)), h * 16 / 9, h, h * 1000, {}});
    const int chosen = vokarin::chooseVariant(variants, view);
    QVERIFY(chosen >= 0);
    QCOMPARE(variants.at(chosen).height, chosenHeight);
}

void PlaybackEngineTest::audioRendition_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("variantAttributes");
    QTest::addColumn<QByteArray>("after");
    // The audio playlist the variant plays with, relative to the master; empty: none.
    QTest::addColumn<QString>("audio");
    const QByteArray plain = "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"a\",URI=\"a1.m3u8\"\n";
    const QByteArray preferred =
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"b\",DEFAULT=YES,URI=\"a2.m3u8\"\n";
    const QByteArray group = ",AUDIO=\"aud\"";
    QTest::newRow("the group's default") << plain + preferred << group << QByteArray() << "a2.m3u8";
    QTest::newRow("the first when none is default")
        << plain + "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"c\",URI=\"a3.m3u8\"\n"
        << group << QByteArray() << "a1.m3u8";
    QTest::newRow("the first of two defaults")
        << preferred + "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"c\",DEFAULT=YES,URI=\"a3.m3u8\"\n"
        << group << QByteArray() << "a2.m3u8";
    QTest::newRow("declared after the variant") << QByteArray() << group << plain + preferred << "a2.m3u8";
    QTest::newRow("address with a comma")
        << QByteArray("#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",DEFAULT=YES,URI=\"audio/a,b.m3u8\"\n")
        << group << QByteArray() << "audio/a,b.m3u8";
    QTest::newRow("sound inside the variant")
        << QByteArray("#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"a\",DEFAULT=YES\n") + plain << group
        << QByteArray() << QString();
    QTest::newRow("another group") << plain << QByteArray(",AUDIO=\"other\"") << QByteArray() << QString();
    QTest::newRow("no group named") << plain + preferred << QByteArray() << QByteArray() << QString();
    QTest::newRow("subtitles are not sound")
        << QByteArray("#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"aud\",NAME=\"s\",URI=\"s.m3u8\"\n") << group
        << QByteArray() << QString();
}

// The audio a variant takes from its group; the variant itself reads as before.
void PlaybackEngineTest::audioRendition()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, variantAttributes);
    QFETCH(QByteArray, after);
    QFETCH(QString, audio);
    const QUrl base(QStringLiteral("http://example.test/show/master.m3u8"));
    const QByteArray text = "#EXTM3U\n" + before + "#EXT-X-STREAM-INF:BANDWIDTH=464000,RESOLUTION=640x360" +
                            variantAttributes + "\nvideo/index.m3u8\n" + after;

    const std::optional<HlsPlaylist> playlist = parseHlsPlaylist(text, base);

    QVERIFY(playlist);
    QCOMPARE(playlist->variants.size(), 1);
    const HlsVariant &variant = playlist->variants.first();
    QCOMPARE(variant.url, base.resolved(QUrl(QStringLiteral("video/index.m3u8"))));
    QCOMPARE(variant.height, 360);
    QCOMPARE(variant.bandwidth, qint64(464000));
    QCOMPARE(variant.audio, audio.isEmpty() ? QUrl() : base.resolved(QUrl(audio)));
}

// Every HLS load carries options, and libmpv's load command took a new
// argument before them in 0.38: the options must reach mpv as options on the
// libmpv at hand, and a load mpv refuses must reach the caller, holding its
// token, as a failure the user is told of.
void PlaybackEngineTest::loadWithOptions_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<double>("from");
    QTest::newRow("start and demuxer") << "start=5,demuxer=lavf" << 5.0;
    QTest::newRow("malformed options") << "start" << -1.0;
}

void PlaybackEngineTest::loadWithOptions()
{
    QFETCH(QString, options);
    QFETCH(double, from);
    MpvPlayer player{MpvPlayer::Output::None};
    QSignalSpy loaded(&player, &MpvPlayer::fileLoaded);
    QSignalSpy ended(&player, &MpvPlayer::fileEnded);

    const quint64 token = player.loadFile(url(QStringLiteral("clip.mp4")), options);
    QVERIFY(ended.isEmpty());

    if (from < 0) {
        QTRY_COMPARE(ended.count(), 1);
        QCOMPARE(ended.at(0).at(0).value<quint64>(), token);
        QCOMPARE(ended.at(0).at(1).value<MpvPlayer::EndReason>(), MpvPlayer::EndReason::Error);
        const int code = ended.at(0).at(2).toInt();
        QVERIFY(loadRefused(code));
        QCOMPARE(endFileFailure(code), FailureKind::Media);
        QTest::qWait(quietWindowMs);
        QVERIFY(loaded.isEmpty());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, playTimeoutMs);
    QCOMPARE(loaded.at(0).at(0).value<quint64>(), token);
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(player.position() > from, playTimeoutMs);
    QVERIFY2(player.position() < from + 3, qPrintable(QString::number(player.position())));
    QVERIFY(ended.isEmpty());
}

void PlaybackEngineTest::endOfSource_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("stream") << "ladder/master.m3u8";
    QTest::newRow("file") << "clip.mp4";
}

// At the end the source stays open and paused on its last picture with the
// duration known and the position at it; a resize reloads nothing, and play
// starts it again from the start.
void PlaybackEngineTest::endOfSource()
{
    QFETCH(QString, path);
    Screen screen;
    screen.player.setDisplayHeight(360);
    screen.engine.playSource(url(path).toString());
    QTRY_VERIFY_WITH_TIMEOUT(screen.engine.position() > 0.5, playTimeoutMs);
    QSignalSpy started(&screen.player, &MpvPlayer::fileStarted);

    screen.engine.seekTo(screen.engine.duration() - 2);

    QTRY_VERIFY_WITH_TIMEOUT(screen.engine.ended(), playTimeoutMs);
    const double duration = screen.engine.duration();
    QVERIFY(std::abs(duration - test::sharedMediaSeconds) < 0.5);
    QCOMPARE(screen.engine.position(), duration);
    QCOMPARE(screen.engine.position(), duration);
    QVERIFY(screen.engine.paused());
    QVERIFY(screen.engine.paused());
    QVERIFY(!screen.engine.buffering());
    QCOMPARE(screen.engine.failure(), PlaybackEngine::Failure::None);
    QVERIFY(!screen.player.idle());
    QCOMPARE(screen.engine.failure(), PlaybackEngine::Failure::None);

    // Leaving full screen for a larger view.
    screen.player.setDisplayHeight(1080);
    QTest::qWait(HlsPlayer::resizeSettleMs + quietWindowMs);
    QVERIFY(started.isEmpty());
    QVERIFY(screen.engine.ended());
    QCOMPARE(screen.engine.position(), duration);

    screen.engine.togglePlay();
    QVERIFY(!screen.engine.ended());
    QTRY_VERIFY_WITH_TIMEOUT(!screen.engine.paused() && screen.engine.position() > 0.5 &&
                                 screen.engine.position() < 5,
                             playTimeoutMs);
}

void PlaybackEngineTest::seekWhilePaused_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("stream") << "ladder/master.m3u8";
    QTest::newRow("file") << "clip.mp4";
}

// A seek while paused ends paused on the new picture, with nothing left to
// wait for: no loader, the time shown.
void PlaybackEngineTest::seekWhilePaused()
{
    QFETCH(QString, path);
    Screen screen;
    screen.engine.playSource(url(path).toString());
    QTRY_VERIFY_WITH_TIMEOUT(screen.engine.position() > 1, playTimeoutMs);
    screen.engine.togglePlay();
    QTRY_VERIFY(screen.player.paused());

    screen.engine.seekTo(20);

    QTRY_VERIFY_WITH_TIMEOUT(!screen.engine.buffering(), playTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(screen.engine.position() - 20) < 1, playTimeoutMs);
    QVERIFY(screen.engine.paused());
    QVERIFY(screen.engine.paused());
    QTest::qWait(quietWindowMs);
    QVERIFY(!screen.engine.buffering());
    QVERIFY(std::abs(screen.engine.position() - 20) < 1);
}

// Segments that stop coming mid-stream: lavf skips what it cannot fetch and
// runs out long before the duration. That is the network failing, said
// once; the position stays where the picture stopped, and play fetches
// again from there.
void PlaybackEngineTest::streamCutOff()
{
    const int segments = test::sharedMediaSeconds / 2;
    for (int i = 5; i < segments; ++i)
        m_server->failWith(QStringLiteral("ladder/v360/seg%1.ts").arg(i, 3, 10, QLatin1Char('0')), 404);
    LogCounter log;
    Screen screen;
    screen.player.setDisplayHeight(360);
    screen.engine.playSource(url(QStringLiteral("ladder/master.m3u8")).toString());

    QTRY_COMPARE_WITH_TIMEOUT(screen.engine.failure(), PlaybackEngine::Failure::Network, 3 * playTimeoutMs);
    m_server->clearFailures();
    QVERIFY(screen.engine.failure() != PlaybackEngine::Failure::None);
    QVERIFY(!screen.engine.ended());
    const double stoppedAt = screen.engine.position();
    QVERIFY2(stoppedAt > 8 && stoppedAt < 12, qPrintable(QString::number(stoppedAt)));
    QVERIFY(std::abs(screen.engine.duration() - test::sharedMediaSeconds) < 0.5);
    QVERIFY(screen.engine.paused());
    QCOMPARE(log.count(QStringLiteral("Network error")), 1);

    screen.engine.togglePlay();

    QCOMPARE(screen.engine.failure(), PlaybackEngine::Failure::None);
    QTRY_VERIFY_WITH_TIMEOUT(screen.engine.position() > stoppedAt + 1 && !screen.engine.paused(),
                             playTimeoutMs);
    QVERIFY2(screen.engine.position() < stoppedAt + 6, qPrintable(QString::number(screen.engine.position())));
}

void PlaybackEngineTest::playlistReadBounded_data()
{
    QTest::addColumn<QByteArray>("start");
    // At most this much was sent before the engine hung up: the socket
    // buffers on both ends hold a few megabytes.
    QTest::addColumn<qint64>("mostSent");
    QTest::newRow("endless playlist")
        << QByteArray("#EXTM3U\n#EXT-X-TARGETDURATION:2\n") << HlsPlayer::maxPlaylistBytes + 16 * 1024 * 1024;
    QTest::newRow("endless page") << QByteArray("<!DOCTYPE html>\n<html>") << qint64(16 * 1024 * 1024);
}

// An answer without end, where a playlist should be, costs a bounded read
// and ends as a playlist that cannot be used.
void PlaybackEngineTest::playlistReadBounded()
{
    QFETCH(QByteArray, start);
    QFETCH(qint64, mostSent);
    const QString path = QStringLiteral("endless/%1.m3u8").arg(QTest::currentDataTag()[9]);
    m_server->serveEndless(path, start);
    Screen screen;
    screen.engine.playSource(url(path).toString());
    QVERIFY(screen.engine.hlsPlayer());
    QSignalSpy errors(screen.engine.hlsPlayer(), &HlsPlayer::error);
    // The interface thread busy for a moment, as on a loaded machine: what
    // arrives meanwhile must not pile up unread.
    QThread::msleep(1000);

    QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, playTimeoutMs);
    QCOMPARE(errors.first().first().value<HlsError>().detail, HlsErrorDetail::ManifestParsing);
    QCOMPARE(screen.engine.failure(), PlaybackEngine::Failure::Network);
    QVERIFY(screen.engine.failure() != PlaybackEngine::Failure::None);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->endlessOpen(), 0, playTimeoutMs);
    QVERIFY2(m_server->endlessBytes() < mostSent, qPrintable(QString::number(m_server->endlessBytes())));
}

// Provider addresses may carry a token in their query: the console gets
// scheme, host and path only, from the engine and from mpv alike.
void PlaybackEngineTest::addressQueriesNeverLogged()
{
    const QString secret = QStringLiteral("s3cr3t-t0ken");
    m_server->addFile(QStringLiteral("tokened/master.m3u8"),
                      "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=464000,RESOLUTION=640x360\n"
                      "/broken/allfail.m3u8?token=s3cr3t-t0ken\n");
    LogCounter log;
    Screen screen;
    screen.engine.playSource(url(QStringLiteral("tokened/master.m3u8?token=") + secret).toString());
    QTRY_COMPARE_WITH_TIMEOUT(screen.engine.failure(), PlaybackEngine::Failure::Network, playTimeoutMs);
    QTest::qWait(quietWindowMs);
    QVERIFY(!log.containing(QStringLiteral("allfail.m3u8")).isEmpty());
    QCOMPARE(log.containing(secret), QStringList());
}

QTEST_MAIN(PlaybackEngineTest)
#include "tst_playbackengine.moc"
