// The engine beside mpv alone, in one run, on a 1080p HLS stream and a 720p
// MP4 (the benchmark's own media, shaped like a service's: H.264 high at
// 24 fps; HLS in 6 s segments at 5 Mb/s) served over loopback HTTP, in a
// window of 854x480:
// - the engine in the harness screen (playback_harness), once on each video
//   path the machine can run: software scene (Qt Quick's software renderer
//   paints mpv's software-rendered images, the client's choice without a GPU
//   driver); software path (the same images through an OpenGL scene);
//   opengl (mpv's OpenGL renderer into the window's GL context);
// - `mpv --vo=x11`, the cheapest player on a machine without a GPU;
// - `mpv --vo=gpu --gpu-sw`, mpv's GPU renderer on Mesa's software rasteriser.
// Each process is measured after a warm-up: its CPU and the X server's CPU
// over the same wall time (a path that moves work into the X server is not
// cheaper), the peak resident and proportional memory (PSS: shared libraries
// divided among their users), and the time from the process start to its
// first video frame. The ratios compare the engine's total CPU and peak PSS
// with both mpv figures.
//
// Usage: bench_playback [--warmup S] [--seconds S] [--runs N] [--long] [--lock FILE]
//   --long     the figure for the record: 10 s warm-up, 60 s measured, 2 runs
//              (unless --runs says otherwise)
//   --runs     each player N times, in alternating order (A B C D D C B A)
//   --try      also the engine's software path with these mpv options on top
//              ("name=value name=value"); may be given several times
//   --stream   only this stream: hls or mp4
//   --lock     holds this lock file while each process is measured, so that
//              no build of the shared tree runs meanwhile
// Run under X: tools/with-session --xvfb build/<preset>/bin/bench_playback

#include "mediaserver.h"
#include "procstat.h"
#include "testmedia.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

using benchproc::cpuSeconds;

constexpr int sampleMs = 250;

struct Player {
    QString name;
    QString program;
    QStringList arguments;
    /// VOKARIN_VIDEO_PATH for the engine; empty for mpv.
    QString videoPath;
    /// VOKARIN_HARNESS_MPV for the engine: options tried on top of its own.
    QString mpvOptions;
    /// QT_QUICK_BACKEND for the engine: "software" for Qt Quick's software
    /// renderer, "rhi" for OpenGL whatever the machine has.
    QString scene = QStringLiteral("rhi");
};

struct Figures {
    double process = 0; // CPU seconds over `wall`
    double xserver = 0;
    double wall = 0;
    double peakRss = 0; // MiB
    double peakPss = 0;
    std::optional<double> firstFrameMs;
    QString path; // what the engine says it drew with

    [[nodiscard]] double processPercent() const { return wall > 0 ? 100 * process / wall : 0; }
    [[nodiscard]] double xPercent() const { return wall > 0 ? 100 * xserver / wall : 0; }
    [[nodiscard]] double totalPercent() const { return processPercent() + xPercent(); }
};

// Holds the shared build lock while it lives, when a lock file is given.
class BuildLock {
public:
    explicit BuildLock(const QString &path)
    {
        if (path.isEmpty())
            return;
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~BuildLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    BuildLock(const BuildLock &) = delete;
    BuildLock &operator=(const BuildLock &) = delete;

private:
    int m_fd = -1;
};

Figures measure(const Player &player, int warmupS, int playS, qint64 xPid, const QString &lockPath)
{
    const BuildLock lock(lockPath);
    Figures figures;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!player.videoPath.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VOKARIN_VIDEO_PATH"), player.videoPath);
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), player.scene);
        if (!player.mpvOptions.isEmpty())
            env.insert(QStringLiteral("VOKARIN_HARNESS_MPV"), player.mpvOptions);
        process.setProcessEnvironment(env);
    }
    static const QRegularExpression engineFrame(QStringLiteral("^first-frame-ms \\d+"));
    static const QRegularExpression enginePath(QStringLiteral("^video-path (\\w+)"));
    static const QRegularExpression mpvFrame(QStringLiteral("first video frame after restart shown"));
    QElapsedTimer clock;
    QByteArray pending;
    QObject::connect(&process, &QProcess::readyRead, [&] {
        pending += process.readAll();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            // Both from the process start, as the line arrives: the same clock
            // for every player.
            if (!figures.firstFrameMs &&
                (engineFrame.match(line).hasMatch() || mpvFrame.match(line).hasMatch()))
                figures.firstFrameMs = double(clock.elapsed());
            if (const auto m = enginePath.match(line); m.hasMatch())
                figures.path = m.captured(1);
        }
    });

    const QString x = xPid > 0 ? QString::number(xPid) : QString();
    double processStart = 0;
    double xStart = 0;
    qint64 measureStartNs = -1;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const qint64 pid = process.processId();
        if (pid <= 0)
            return;
        if (const auto pss = benchproc::pssMiB(pid))
            figures.peakPss = std::max(figures.peakPss, *pss);
        if (measureStartNs < 0 && clock.elapsed() >= warmupS * 1000) {
            measureStartNs = clock.nsecsElapsed();
            processStart = cpuSeconds(pid).value_or(0);
            xStart = x.isEmpty() ? 0 : cpuSeconds(x).value_or(0);
        } else if (measureStartNs >= 0 && clock.elapsed() >= (warmupS + playS) * 1000) {
            figures.wall = (clock.nsecsElapsed() - measureStartNs) / 1e9;
            figures.process = cpuSeconds(pid).value_or(processStart) - processStart;
            if (!x.isEmpty())
                figures.xserver = cpuSeconds(x).value_or(xStart) - xStart;
            figures.peakRss = benchproc::peakRssMiB(pid).value_or(0);
            sampler.stop();
            process.terminate();
            if (!process.waitForFinished(5000))
                process.kill();
        }
    });
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    clock.start();
    process.start(player.program, player.arguments);
    sampler.start(sampleMs);
    loop.exec();
    if (figures.wall == 0)
        std::fprintf(stderr, "  %s ended before the figure was complete:\n%s\n", qPrintable(player.name),
                     pending.constData());
    return figures;
}

QString ratio(double ours, double reference)
{
    return reference > 0 ? QString::number(ours / reference, 'f', 2) + QLatin1Char('x') : QStringLiteral("-");
}

Figures mean(const QList<Figures> &runs)
{
    Figures m;
    int frames = 0;
    double frameSum = 0;
    for (const Figures &f : runs) {
        m.process += f.process;
        m.xserver += f.xserver;
        m.wall += f.wall;
        m.peakRss = std::max(m.peakRss, f.peakRss);
        m.peakPss = std::max(m.peakPss, f.peakPss);
        if (f.firstFrameMs) {
            ++frames;
            frameSum += *f.firstFrameMs;
        }
        if (m.path.isEmpty())
            m.path = f.path;
    }
    if (frames)
        m.firstFrameMs = frameSum / frames;
    return m;
}

void printTable(const QString &title, const QList<Player> &players, const QList<QList<Figures>> &runs,
                int mpvX11, int mpvGpu)
{
    std::printf("\n%s\n", qPrintable(title));
    std::printf("%-24s %7s %6s %7s %8s %8s %9s %9s %9s %8s %8s  %s\n", "player", "proc%", "X%", "total%",
                "RSS MiB", "PSS MiB", "1st ms", "tot/x11", "tot/gpu", "PSS/x11", "PSS/gpu", "runs' totals");
    QList<Figures> means;
    for (const QList<Figures> &r : runs)
        means.append(mean(r));
    const Figures &x11 = means.at(mpvX11);
    const Figures &gpu = means.at(mpvGpu);
    for (qsizetype i = 0; i < players.size(); ++i) {
        const Figures &f = means.at(i);
        QStringList totals;
        for (const Figures &run : runs.at(i))
            totals << QString::number(run.totalPercent(), 'f', 1);
        const bool engine = !players.at(i).videoPath.isEmpty();
        QString name = players.at(i).name;
        if (engine && !f.path.isEmpty() && f.path != players.at(i).videoPath)
            name += QStringLiteral(" (drew: %1)").arg(f.path);
        std::printf("%-24s %7.1f %6.1f %7.1f %8.1f %8.1f %9s %9s %9s %9s %8s  %s\n", qPrintable(name),
                    f.processPercent(), f.xPercent(), f.totalPercent(), f.peakRss, f.peakPss,
                    f.firstFrameMs ? qPrintable(QString::number(*f.firstFrameMs, 'f', 0)) : "none",
                    engine ? qPrintable(ratio(f.totalPercent(), x11.totalPercent())) : "",
                    engine ? qPrintable(ratio(f.totalPercent(), gpu.totalPercent())) : "",
                    engine ? qPrintable(ratio(f.peakPss, x11.peakPss)) : "",
                    engine ? qPrintable(ratio(f.peakPss, gpu.peakPss)) : "", qPrintable(totals.join(u' ')));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption warmupOption(QStringLiteral("warmup"), QStringLiteral("Warm-up seconds."),
                                          QStringLiteral("S"), QStringLiteral("3"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Measured seconds."),
                                           QStringLiteral("S"), QStringLiteral("12"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs of each player."),
                                        QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption longOption(QStringLiteral("long"),
                                        QStringLiteral("10 s warm-up, 60 s measured, 2 runs."));
    const QCommandLineOption lockOption(QStringLiteral("lock"),
                                        QStringLiteral("Lock file held while each process is measured."),
                                        QStringLiteral("FILE"));
    const QCommandLineOption tryOption(QStringLiteral("try"),
                                       QStringLiteral("mpv options to try on the engine."),
                                       QStringLiteral("OPTIONS"));
    const QCommandLineOption streamOption(QStringLiteral("stream"), QStringLiteral("Only hls or mp4."),
                                          QStringLiteral("KIND"));
    parser.addOptions(
        {warmupOption, secondsOption, runsOption, longOption, tryOption, streamOption, lockOption});
    parser.process(app);
    const bool longForm = parser.isSet(longOption);
    const int warmupS = longForm ? 10 : parser.value(warmupOption).toInt();
    const int playS = longForm ? 60 : parser.value(secondsOption).toInt();
    const int runs =
        longForm && !parser.isSet(runsOption) ? 2 : std::max(1, parser.value(runsOption).toInt());
    if (warmupS + playS + 2 > vokarin::test::benchMediaSeconds) {
        std::fprintf(stderr, "bench_playback: at most %d s of warm-up and figure together\n",
                     vokarin::test::benchMediaSeconds - 2);
        return 2;
    }

    std::fputs("finding the benchmark's media (made on the first run: minutes)...\n", stderr);
    QString error;
    const QString media = vokarin::test::benchMedia(&error);
    if (media.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    vokarin::test::MediaServer server(media);
    if (!server.start())
        return 1;
    const qint64 xPid = benchproc::xServerPid();
    if (xPid <= 0)
        std::fprintf(stderr, "no X server found for DISPLAY=%s; its CPU is left out\n",
                     qPrintable(qEnvironmentVariable("DISPLAY")));
    const QString harness =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("playback_harness"));
    const int seconds = warmupS + playS + 5;

    struct Stream {
        QString title;
        QString path;
    };
    const Stream streams[] = {
        {QStringLiteral("1080p HLS, 24 fps, 5 Mb/s, 6 s segments"), QStringLiteral("hls1080/index.m3u8")},
        {QStringLiteral("720p MP4, 24 fps, 2.5 Mb/s"), QStringLiteral("clip720.mp4")},
    };
    for (const Stream &stream : streams) {
        if (parser.isSet(streamOption) && !stream.path.contains(parser.value(streamOption)))
            continue;
        const QString url = server.url(stream.path).toString();
        const QStringList mpvCommon{QStringLiteral("--no-config"), QStringLiteral("--geometry=854x480"),
                                    // As the engine: sound decoded even without a sound device.
                                    QStringLiteral("--audio-fallback-to-null=yes"),
                                    QStringLiteral("--msg-level=all=warn,cplayer=v"),
                                    QStringLiteral("--length=%1").arg(seconds)};
        // The two mpv rows, after the engine's three.
        constexpr int mpvX11 = 3, mpvGpu = 4;
        QList<Player> players{
            {QStringLiteral("engine, software scene"),
             harness,
             {url, QString::number(seconds)},
             QStringLiteral("software"),
             {},
             QStringLiteral("software")},
            {QStringLiteral("engine, software path"),
             harness,
             {url, QString::number(seconds)},
             QStringLiteral("software"),
             {}},
            {QStringLiteral("engine, opengl path"),
             harness,
             {url, QString::number(seconds)},
             QStringLiteral("opengl"),
             {}},
            {QStringLiteral("mpv --vo=x11"),
             QStringLiteral("mpv"),
             mpvCommon + QStringList{QStringLiteral("--vo=x11"), url},
             {},
             {}},
            {QStringLiteral("mpv --vo=gpu --gpu-sw"),
             QStringLiteral("mpv"),
             mpvCommon + QStringList{QStringLiteral("--vo=gpu"), QStringLiteral("--gpu-sw"), url},
             {},
             {}},
        };
        for (const QString &options : parser.values(tryOption))
            players.append(Player{QStringLiteral("engine, software + ") + options, harness,
                                  QStringList{url, QString::number(seconds)}, QStringLiteral("software"),
                                  options});
        QList<QList<Figures>> figures(players.size());
        for (int run = 0; run < runs; ++run) {
            for (qsizetype k = 0; k < players.size(); ++k) {
                // Every other run in reverse, so that a slow phase of the
                // machine hits every player alike.
                const qsizetype i = run % 2 ? players.size() - 1 - k : k;
                std::fprintf(stderr, "%s: %s, run %d...\n", qPrintable(stream.path),
                             qPrintable(players.at(i).name), run + 1);
                figures[i].append(measure(players.at(i), warmupS, playS, xPid, parser.value(lockOption)));
            }
        }
        printTable(QStringLiteral("playback: %1 (%2), window 854x480, %3 s warm-up, %4 s measured, %5 run(s)")
                       .arg(stream.title, url)
                       .arg(warmupS)
                       .arg(playS)
                       .arg(runs),
                   players, figures, mpvX11, mpvGpu);
    }
    std::printf("\nCPU in %% of one core, X = the X server of $DISPLAY over the same time; peak PSS sampled "
                "every %d ms; 1st ms from the process start to its first video frame. Ratios on the means.\n",
                sampleMs);
    return 0;
}
