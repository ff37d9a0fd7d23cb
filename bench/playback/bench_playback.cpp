// Plays the 1080p HLS stream for 30 s twice, one process after the other:
// the engine in the harness screen, then mpv alone (--vo=gpu --gpu-sw, the
// same GPU renderer on Mesa's software rasteriser). Prints CPU %, peak
// memory and time to the first frame of each, and their ratios.

#include "mediaserver.h"
#include "procstat.h"
#include "testmedia.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <optional>

namespace {

using benchproc::cpuSeconds;

constexpr int playSeconds = 30;
// Both players are given a little more than they play.
static_assert(vokarin::test::sharedMediaSeconds >= playSeconds + 2);
constexpr int sampleMs = 250;

struct Figures {
    double cpuPercent = 0;
    double peakMiB = 0;
    std::optional<double> firstFrameMs;
    double played = 0;
};

std::optional<double> peakMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return std::nullopt;
}

// Runs `program` for the play time plus a little, sampling it; `firstFrame`
// reads the first-frame time from the output lines.
Figures measure(const QString &program, const QStringList &arguments,
                const std::function<std::optional<double>(const QString &)> &firstFrame,
                const std::function<std::optional<double>(const QString &)> &position)
{
    Figures figures;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    QByteArray pending;
    QObject::connect(&process, &QProcess::readyRead, [&] {
        pending += process.readAll();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            if (!figures.firstFrameMs)
                figures.firstFrameMs = firstFrame(line);
            if (const auto p = position(line))
                figures.played = *p;
        }
    });
    QTimer sampler;
    double lastCpu = 0;
    double lastWall = 0;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const qint64 pid = process.processId();
        if (pid <= 0)
            return;
        if (const auto cpu = cpuSeconds(pid)) {
            lastCpu = *cpu;
            lastWall = clock.elapsed() / 1000.0;
        }
        if (const auto peak = peakMiB(pid))
            figures.peakMiB = std::max(figures.peakMiB, *peak);
        if (clock.elapsed() >= playSeconds * 1000)
            process.terminate();
    });
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    clock.start();
    process.start(program, arguments);
    sampler.start(sampleMs);
    loop.exec();
    if (lastWall > 0)
        figures.cpuPercent = 100.0 * lastCpu / lastWall;
    return figures;
}

QString ratio(double ours, double reference)
{
    return reference > 0 ? QString::number(ours / reference, 'f', 2) + QLatin1Char('x') : QStringLiteral("-");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The build tree's test media, made here on the first run in a tree
    // whose tests have not made it yet.
    std::fputs("finding the test media...\n", stderr);
    QString error;
    const QString media = vokarin::test::sharedTestMedia(&error);
    if (media.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    vokarin::test::MediaServer server(media);
    if (!server.start())
        return 1;
    const QString url = server.url(QStringLiteral("ladder/v1080/index.m3u8")).toString();
    const QString harness =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("playback_harness"));

    std::fputs("playing with the engine...\n", stderr);
    const QRegularExpression harnessFrame(QStringLiteral("^first-frame-ms (\\d+)"));
    const QRegularExpression harnessPosition(QStringLiteral("^playing-s ([\\d.]+)"));
    const Figures ours = measure(
        harness, {url, QString::number(playSeconds + 2)},
        [&](const QString &line) -> std::optional<double> {
            const auto m = harnessFrame.match(line);
            return m.hasMatch() ? std::optional(m.captured(1).toDouble()) : std::nullopt;
        },
        [&](const QString &line) -> std::optional<double> {
            const auto m = harnessPosition.match(line);
            return m.hasMatch() ? std::optional(m.captured(1).toDouble()) : std::nullopt;
        });

    std::fputs("playing with mpv...\n", stderr);
    // mpv stamps its log with seconds since it started.
    const QRegularExpression mpvFrame(
        QStringLiteral("^\\[\\s*([\\d.]+)\\] \\[cplayer\\] first video frame after restart shown"));
    const QRegularExpression mpvPosition(QStringLiteral("^\\[\\s*([\\d.]+)\\] .*"));
    const Figures reference = measure(
        QStringLiteral("mpv"),
        {QStringLiteral("--no-config"), QStringLiteral("--vo=gpu"), QStringLiteral("--gpu-sw"),
         QStringLiteral("--geometry=854x480"), QStringLiteral("--msg-level=all=warn,cplayer=v"),
         QStringLiteral("--msg-time"), QStringLiteral("--length=%1").arg(playSeconds + 2), url},
        [&](const QString &line) -> std::optional<double> {
            const auto m = mpvFrame.match(line);
            return m.hasMatch() ? std::optional(m.captured(1).toDouble() * 1000) : std::nullopt;
        },
        [](const QString &) -> std::optional<double> { return std::nullopt; });

    const auto ms = [](const std::optional<double> &v) {
        return v ? QString::number(*v, 'f', 0) : QStringLiteral("none");
    };
    std::printf("playback: 1080p HLS (%s), %d s, window 854x480\n", qPrintable(url), playSeconds);
    std::printf("%-28s %12s %12s %8s\n", "", "engine", "mpv", "ratio");
    std::printf("%-28s %12.1f %12.1f %8s\n", "CPU % (of one core)", ours.cpuPercent, reference.cpuPercent,
                qPrintable(ratio(ours.cpuPercent, reference.cpuPercent)));
    std::printf("%-28s %12.1f %12.1f %8s\n", "peak memory MiB", ours.peakMiB, reference.peakMiB,
                qPrintable(ratio(ours.peakMiB, reference.peakMiB)));
    std::printf("%-28s %12s %12s %8s\n", "first frame ms", qPrintable(ms(ours.firstFrameMs)),
                qPrintable(ms(reference.firstFrameMs)),
                qPrintable(ours.firstFrameMs && reference.firstFrameMs
                               ? ratio(*ours.firstFrameMs, *reference.firstFrameMs)
                               : QStringLiteral("-")));
    std::printf("(engine: from playSource; mpv: from its start. Engine position reached: %.1f s)\n",
                ours.played);
    return 0;
}
