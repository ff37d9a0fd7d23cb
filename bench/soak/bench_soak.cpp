// Memory over a long stretch of playing and over many source switches, in
// the harness screen (the engine, its video item and picture-in-picture):
// 1. plays the benchmark's 1080p HLS stream for the given time (seeking back
//    to the start whenever it nears the end, as a viewer replaying it would),
//    printing the resident memory (RSS) at intervals;
// 2. switches the source 50 times, alternating the HLS stream and the 720p
//    MP4, each until it has played a second; every tenth switch also goes
//    into picture-in-picture and back, and is a checkpoint.
// Growth is counted from a point after the warm-up, when the buffers, caches
// and decoders have reached their working size, to the end of each phase:
// for the switches, from the checkpoint after the first ten to the last. Each
// checkpoint is also read with the file unloaded, which leaves out the
// current stream's buffers altogether.
//
// The media is served by a second process (this program with --serve): a
// server in the measured process would count its own file buffers.
//
// Usage: bench_soak [--seconds S] [--hour] [--switches N]
//   --seconds  playing time (default 180); --hour: 3600
// Long and CPU-bound: run it under `nice -n 19` beside other work.
// Run under X: tools/with-session --xvfb build/<preset>/bin/bench_soak

#include "clientstart.h"
#include "mediaserver.h"
#include "playbackharness.h"
#include "procstat.h"
#include "testmedia.h"
#include "ui/playback/mpvplayer.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

double rssNow()
{
    return benchproc::rssMiB(qint64(::getpid())).value_or(0);
}

// Runs the event loop until `done` holds or `timeoutMs` passes.
template<typename Done> bool waitFor(Done done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const auto app = benchproc::startAsTheClient(argc, argv);
    // The figures, not the engine's per-fragment console lines.
    QLoggingCategory::setFilterRules(QStringLiteral("vokarin.playback.debug=false"));
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Playing time."),
                                           QStringLiteral("S"), QStringLiteral("180"));
    const QCommandLineOption hourOption(QStringLiteral("hour"), QStringLiteral("Play for one hour."));
    const QCommandLineOption switchesOption(QStringLiteral("switches"), QStringLiteral("Source switches."),
                                            QStringLiteral("N"), QStringLiteral("50"));
    const QCommandLineOption serveOption(QStringLiteral("serve"),
                                         QStringLiteral("Only serve the media; print its address."));
    parser.addOptions({secondsOption, hourOption, switchesOption, serveOption});
    parser.process(*app);
    const int playS = parser.isSet(hourOption) ? 3600 : parser.value(secondsOption).toInt();
    const int switches = parser.value(switchesOption).toInt();
    // Samples: about 12 over the playing time, at least every 10 s.
    const int sampleS = std::max(10, playS / 12);
    // Warm-up: the first minute (or a sixth of a short run) fills the buffers.
    const int warmupS = std::min(60, std::max(10, playS / 6));

    std::fputs("finding the benchmark's media (made on the first run: minutes)...\n", stderr);
    QString error;
    const QString media = vokarin::test::benchMedia(&error);
    if (media.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    if (parser.isSet(serveOption)) {
        vokarin::test::MediaServer server(media);
        if (!server.start())
            return 1;
        std::printf("%s\n", server.url(QString()).toEncoded().constData());
        std::fflush(stdout);
        return QGuiApplication::exec();
    }
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve")});
    if (!server.waitForReadyRead(60000)) {
        std::fputs("the media server did not start\n", stderr);
        return 1;
    }
    const QString base = QString::fromUtf8(server.readLine().trimmed());
    const QString hls = base + QStringLiteral("hls1080/index.m3u8");
    const QString mp4 = base + QStringLiteral("clip720.mp4");

    vokarin::test::PlaybackHarness harness;
    if (!harness.loaded()) {
        std::fputs(qPrintable(harness.loadError()), stderr);
        return 1;
    }
    vokarin::PlaybackEngine &engine = harness.engine();
    // Replays from the start near the end, so the stream plays all along.
    QObject::connect(&engine, &vokarin::PlaybackEngine::timeChanged, &engine, [&engine] {
        if (engine.duration() > 10 && engine.position() > engine.duration() - 3)
            engine.seekTo(0);
    });

    std::printf("soak: %s for %d s in the harness window (video path %s), then %d switches\n",
                qPrintable(hls), playS, qPrintable(harness.video()->renderPath()), switches);
    std::printf("%8s %9s %10s\n", "t s", "RSS MiB", "position s");
    std::fflush(stdout);
    const double start = rssNow();
    engine.playSource(hls);
    QElapsedTimer clock;
    clock.start();
    double baseline = 0;
    double peak = start;
    int nextSample = 0;
    while (clock.elapsed() < qint64(playS) * 1000) {
        waitFor([&] { return clock.elapsed() >= qint64(nextSample) * 1000; }, sampleS * 1000 + 1000);
        const double rss = rssNow();
        peak = std::max(peak, rss);
        if (baseline == 0 && nextSample >= warmupS)
            baseline = rss;
        std::printf("%8d %9.1f %10.1f\n", int(clock.elapsed() / 1000), rss, engine.position());
        std::fflush(stdout);
        nextSample += nextSample < warmupS && nextSample + sampleS > warmupS ? warmupS - nextSample : sampleS;
    }
    const double afterPlaying = rssNow();
    if (baseline == 0)
        baseline = afterPlaying;
    std::printf(
        "playing: RSS %.1f MiB at the start, %.1f after the %d s warm-up, %.1f at the end (peak %.1f): "
        "growth %+.1f MiB over %d s\n",
        start, baseline, warmupS, afterPlaying, peak, afterPlaying - baseline, playS - warmupS);

    // Switches: each source plays a second before the next replaces it.
    // Every tenth is a checkpoint, always on the HLS stream. Its memory is
    // read once the stream's read-ahead has reached its limit (the buffer's
    // end has stood still for a second), so that every checkpoint holds the
    // same buffers; read at once, it would count however much the stream
    // happened to have read by then (up to 60 s of it).
    const auto settledRss = [&engine] {
        QElapsedTimer still;
        still.start();
        double end = engine.bufferPosition();
        waitFor(
            [&] {
                if (engine.bufferPosition() != end) {
                    end = engine.bufferPosition();
                    still.restart();
                }
                return still.elapsed() >= 1000;
            },
            30000);
        return rssNow();
    };
    const double beforeSwitches = rssNow();
    double afterFirstTen = 0;
    double checkpoint = beforeSwitches;
    double unloaded = 0;
    double unloadedAfterFirstTen = 0;
    int failed = 0;
    for (int i = 1; i <= switches; ++i) {
        engine.playSource(i % 2 ? mp4 : hls);
        const bool played = waitFor([&] { return !engine.buffering() && engine.position() > 1.0; }, 20000);
        if (!played)
            ++failed;
        if (i % 10 == 0) {
            harness.pip()->toggle();
            waitFor([&] { return harness.video()->window() == harness.pip()->window(); }, 5000);
            const double at = engine.position();
            waitFor([&] { return engine.position() > at + 0.5; }, 10000);
            harness.pip()->toggle();
            checkpoint = settledRss();
            // And with the file unloaded: what stays of all the sources so far.
            engine.player()->stop();
            waitFor([&] { return engine.player()->idle(); }, 10000);
            waitFor([] { return false; }, 1000);
            unloaded = rssNow();
            std::printf("%8s %9.1f  after %d switches (%.1f with the file unloaded)\n", "", checkpoint, i,
                        unloaded);
            std::fflush(stdout);
        }
        if (i == std::min(10, switches)) {
            afterFirstTen = checkpoint;
            unloadedAfterFirstTen = unloaded;
        }
    }
    const double afterSwitches = checkpoint;
    std::printf("switches: %d (%d did not play within 20 s); RSS %.1f MiB before, %.1f after the first 10, "
                "%.1f after all: growth %+.1f MiB (%+.1f after the first 10)\n",
                switches, failed, beforeSwitches, afterFirstTen, afterSwitches,
                afterSwitches - beforeSwitches, afterSwitches - afterFirstTen);
    std::printf("with the file unloaded: %.1f MiB after the first 10, %.1f after all: growth %+.1f MiB\n",
                unloadedAfterFirstTen, unloaded, unloaded - unloadedAfterFirstTen);
    std::printf("goal: growth < 10 MB in each phase\n");
    server.terminate();
    server.waitForFinished(5000);
    return 0;
}
