// Memory over a night of use of the whole client, as the program composes it
// (every service, the real Main.qml), signed in against the stand-in and its
// generated media (40 s episodes, HLS ladder up to 1080p), in its 1024x650
// window under X.
//
// It switches episodes 50 times the way a viewer does: from the home page to
// the stand-in's "uploads1080" anime page, a real pointer click on an
// episode row (episodes 1, 2, 3 in turn), and the player page plays it until
// it is a second in. Each switch builds the player page anew (its engine,
// libmpv's player, its video item and picture-in-picture window) and the
// next visit to the home page tears it down. Every tenth switch also goes
// into picture-in-picture by the player's button and back by Escape in the
// small window, and is a checkpoint, read twice:
// - playing: back in the main window, once the stream's read-ahead has
//   reached its limit (the buffer's end has stood still for a second), so
//   that every checkpoint holds the same buffers;
// - at home: the player page gone, the client at rest. What stays here of
//   all the episodes so far is what a night of use would pile up.
// Each reading gives the resident memory (RSS) and the proportional set size
// (PSS, from /proc/self/smaps_rollup; it moves with what other processes of
// the machine map of the same libraries). At home, beside them, what tells
// where a growth lies: the resident memory's parts (anonymous, mapped files,
// shared memory), malloc's heap in use and held from the system (glibc's
// mallinfo2: the difference is freed blocks it keeps), the threads, the
// windows alive and the items in the main window. After the figures: what of
// the resident memory malloc_trim and then the QML engine's garbage
// collection give back.
// Growth is counted from the checkpoint after the first ten switches (the
// QML types compiled, libmpv's decoders loaded, the picture cache warm) to
// the last. Goal: below 10 MB in both readings.
//
// The bench process is the client; the stand-in serving the media runs beside
// it and counts in none of the figures.
//
// Usage: bench_soak_client [--switches N]
// Several minutes, CPU-bound: run it under `nice -n 19` beside other work.
// Run under X: tools/with-session --xvfb build/<preset>/bin/bench_soak_client
// The first run in a build tree generates the stand-in's media (minutes).

#include "benchclient.h"
#include "clientstart.h"
#include "procstat.h"
#include "ui/theme/fonts.h"
#include "uidriver.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <optional>

#include "app/qmlmodules.h"

namespace {

using benchclient::Client;

// 10 MB, in MiB as the figures are printed.
constexpr double goalMiB = 10e6 / (1024.0 * 1024.0);
constexpr int episodes = 3;

struct Reading {
    double rss = 0; // MiB
    double pss = 0;
    // The resident memory's parts: anonymous (heap, thread stacks, the QML
    // engine's own JavaScript heap), mapped files (code and data of the
    // libraries, which the kernel may drop and read again), shared memory.
    double anon = 0;
    double file = 0;
    double shmem = 0;
    double heapUsed = 0; // allocated with malloc and not freed
    double heapHeld = 0; // what malloc holds from the system, freed blocks included
    int threads = 0;
    int windows = 0;
    int items = 0; // in the main window
};

int countItems(const QQuickItem *item)
{
    int n = 1;
    for (const QQuickItem *child : item->childItems())
        n += countItems(child);
    return n;
}

Reading readNow(const QQuickWindow *window)
{
    Reading r;
    r.rss = benchproc::rssMiB(QCoreApplication::applicationPid()).value_or(0);
    r.pss = benchproc::pssMiB(QStringLiteral("self")).value_or(0);
    const QString self = QStringLiteral("self");
    r.anon = benchproc::kilobyteField(self, "status", "RssAnon:").value_or(0);
    r.file = benchproc::kilobyteField(self, "status", "RssFile:").value_or(0);
    r.shmem = benchproc::kilobyteField(self, "status", "RssShmem:").value_or(0);
    const struct mallinfo2 heap = ::mallinfo2();
    constexpr double mib = 1024.0 * 1024.0;
    r.heapUsed = double(heap.uordblks + heap.hblkhd) / mib;
    r.heapHeld = double(heap.arena + heap.hblkhd) / mib;
    r.threads =
        int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    r.windows = int(QGuiApplication::allWindows().size());
    r.items = countItems(window->contentItem());
    return r;
}

void say(const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

class Soak {
public:
    explicit Soak(int switches)
        : m_switches(switches)
    {
    }

    int run()
    {
        if (const QString error =
                m_client.start(QStringLiteral(PLAYER_MEDIA_DIR), QStringLiteral("vokarin-bench-soak-client"));
            !error.isEmpty()) {
            say(QStringLiteral("bench_soak_client: ") + error);
            return 1;
        }
        std::printf("soak of the whole client: %d switches of the stand-in's \"uploads1080\" episodes 1-%d "
                    "(40 s each), each from the home page through the anime page; every tenth with a "
                    "picture-in-picture round trip and a checkpoint\n",
                    m_switches, episodes);
        if (qEnvironmentVariableIsSet("MALLOC_ARENA_MAX"))
            std::printf("with MALLOC_ARENA_MAX=%s\n", qgetenv("MALLOC_ARENA_MAX").constData());
        std::printf("MiB; heap: malloc's, in use and held; thr.: threads; win.: windows\n");
        std::printf("%8s | %7s %7s | %7s %7s %7s %7s %7s %7s %7s %5s %4s %5s\n", "switches", "playing", "",
                    "at home", "", "", "", "", "", "", "", "", "");
        std::printf("%8s | %7s %7s | %7s %7s %7s %7s %7s %7s %7s %5s %4s %5s\n", "", "RSS", "PSS", "RSS",
                    "PSS", "anon", "file", "shmem", "heap", "held", "thr.", "win.", "items");
        goHome();
        print(0, std::nullopt, readNow(m_client.window()));

        QElapsedTimer clock;
        clock.start();
        std::optional<Reading> firstPlaying, firstHome, lastPlaying, lastHome;
        for (int i = 1; i <= m_switches; ++i) {
            if (!playEpisode((i - 1) % episodes)) {
                ++m_failed;
                continue;
            }
            if (i % 10 != 0)
                continue;
            if (!pictureInPicture())
                ++m_failed;
            const Reading playing = settledReading();
            goHome();
            const Reading home = readNow(m_client.window());
            print(i, playing, home);
            if (!firstPlaying && i >= 10) {
                firstPlaying = playing;
                firstHome = home;
            }
            lastPlaying = playing;
            lastHome = home;
        }
        goHome();

        std::printf("%d switches in %.0f s; %d steps failed\n", m_switches, clock.elapsed() / 1000.0,
                    m_failed);
        if (!firstPlaying || !lastPlaying) {
            std::printf("growth: no checkpoint after the first ten switches\n");
            return 1;
        }
        const double playingGrowth = lastPlaying->rss - firstPlaying->rss;
        const double homeGrowth = lastHome->rss - firstHome->rss;
        const auto parts = [](const Reading &from, const Reading &to) {
            return QString::asprintf("anon %+.1f, file %+.1f, shmem %+.1f; heap in use %+.1f, held %+.1f; "
                                     "threads %+d",
                                     to.anon - from.anon, to.file - from.file, to.shmem - from.shmem,
                                     to.heapUsed - from.heapUsed, to.heapHeld - from.heapHeld,
                                     to.threads - from.threads);
        };
        std::printf("growth from the checkpoint after 10 switches to the last, MiB:\n");
        std::printf("  playing: RSS %+.1f (PSS %+.1f): %s\n", playingGrowth,
                    lastPlaying->pss - firstPlaying->pss, qPrintable(parts(*firstPlaying, *lastPlaying)));
        std::printf("  at home: RSS %+.1f (PSS %+.1f): %s\n", homeGrowth, lastHome->pss - firstHome->pss,
                    qPrintable(parts(*firstHome, *lastHome)));
        const bool met = playingGrowth < goalMiB && homeGrowth < goalMiB;
        std::printf("goal: RSS growth < 10 MB (%.1f MiB) playing and at home: %s\n", goalMiB,
                    met ? "met" : "not met");
        whatIsGivenBack();
        std::fflush(stdout);
        return m_failed == 0 ? 0 : 1;
    }

private:
    // Home, the player page gone.
    bool goHome() { return m_client.goHome(); }

    bool fail(const QString &what)
    {
        say(QStringLiteral("bench_soak_client: ") + what);
        return false;
    }

    // Home, the anime page, a click on episode row `index`; true once it
    // plays a second in.
    bool playEpisode(int index)
    {
        if (!goHome())
            return fail(QStringLiteral("the client did not go home"));
        QQuickItem *row = m_client.openAnimePage(index);
        if (!row)
            return fail(QStringLiteral("the anime page showed no episode row %1").arg(index + 1));
        QTest::mouseClick(m_client.window(), Qt::LeftButton, {}, vokarin::test::centreOf(row));
        if (!QTest::qWaitFor([&] { return m_client.engine() != nullptr; }, benchclient::waitMs))
            return fail(QStringLiteral("the player page did not open"));
        if (!m_client.waitPlaying(1.0))
            return fail(QStringLiteral("episode %1 did not play").arg(index + 1));
        return true;
    }

    // Into picture-in-picture by the player's button, half a second of
    // playing there, and back by Escape in the small window.
    bool pictureInPicture()
    {
        QQuickWindow *window = m_client.window();
        vokarin::PlayerController *c = m_client.controller();
        // The pointer over the picture shows the controls.
        QTest::mouseMove(window, QPoint(window->width() / 2, window->height() / 2));
        if (!c || !QTest::qWaitFor([&] { return c->controlsOpacity() == 1; }, 5000))
            return fail(QStringLiteral("the player's controls did not show"));
        QQuickItem *button = m_client.find(QStringLiteral("pipButton"));
        QObject *pip = m_client.playerPage()->findChild<QObject *>(QStringLiteral("pip"));
        if (!button || !pip)
            return fail(QStringLiteral("the player page has no picture-in-picture"));
        vokarin::test::clickDrawn(window, button);
        auto *small = qobject_cast<QQuickWindow *>(pip->property("window").value<QObject *>());
        if (!small ||
            !QTest::qWaitFor([&] { return pip->property("active").toBool() && small->isExposed(); }, 5000))
            return fail(QStringLiteral("picture-in-picture did not open"));
        const double at = m_client.position();
        if (!QTest::qWaitFor([&] { return m_client.position() > at + 0.5; }, 10000))
            return fail(QStringLiteral("the video stopped in picture-in-picture"));
        small->requestActivate();
        (void)QTest::qWaitFor([&] { return small->isActive(); }, 5000);
        QTest::keyClick(small, Qt::Key_Escape);
        if (!QTest::qWaitFor([&] { return !pip->property("active").toBool() && !small->isVisible(); }, 5000))
            return fail(QStringLiteral("Escape did not leave picture-in-picture"));
        return true;
    }

    // Playing in the main window once the read-ahead has stopped growing.
    Reading settledReading()
    {
        vokarin::PlaybackEngine *engine = m_client.engine();
        if (engine) {
            QElapsedTimer still;
            still.start();
            double end = engine->bufferPosition();
            (void)QTest::qWaitFor(
                [&] {
                    if (engine->bufferPosition() != end) {
                        end = engine->bufferPosition();
                        still.restart();
                    }
                    return still.elapsed() >= 1000;
                },
                benchclient::waitMs);
        }
        return readNow(m_client.window());
    }

    // After the figures, at home: what of the resident memory the heap's
    // freed blocks and the QML engine's garbage hold, each given back in turn.
    void whatIsGivenBack()
    {
        const Reading before = readNow(m_client.window());
        ::malloc_trim(0);
        const Reading trimmed = readNow(m_client.window());
        qmlEngine(m_client.window()->contentItem())->collectGarbage();
        benchclient::spin(500);
        const Reading collected = readNow(m_client.window());
        std::printf(
            "at home after the figures: RSS %.1f MiB; malloc_trim gives back %.1f (anon %.1f), then the "
            "QML engine's garbage collection %.1f (anon %.1f)\n",
            before.rss, before.rss - trimmed.rss, before.anon - trimmed.anon, trimmed.rss - collected.rss,
            trimmed.anon - collected.anon);
    }

    static void print(int switches, const std::optional<Reading> &playing, const Reading &home)
    {
        const auto cell = [&](double v) {
            return playing ? QString::number(v, 'f', 1) : QStringLiteral("-");
        };
        std::printf("%8d | %7s %7s | %7.1f %7.1f %7.1f %7.1f %7.1f %7.1f %7.1f %5d %4d %5d\n", switches,
                    qPrintable(cell(playing ? playing->rss : 0)),
                    qPrintable(cell(playing ? playing->pss : 0)), home.rss, home.pss, home.anon, home.file,
                    home.shmem, home.heapUsed, home.heapHeld, home.threads, home.windows, home.items);
        std::fflush(stdout);
    }

    const int m_switches;
    Client m_client;
    int m_failed = 0;
};

} // namespace

int main(int argc, char **argv)
{
    const auto app = benchproc::startAsTheClient(argc, argv);
    // The figures and the client's warnings, not its console lines of every
    // fragment and every cache file saved.
    QLoggingCategory::setFilterRules(QStringLiteral("vokarin.*.debug=false\nvokarin.*.info=false"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Memory of the whole client over many episode switches."));
    parser.addHelpOption();
    const QCommandLineOption switchesOption(QStringLiteral("switches"), QStringLiteral("Episode switches."),
                                            QStringLiteral("N"), QStringLiteral("50"));
    parser.addOption(switchesOption);
    parser.process(*app);
    const int switches = parser.value(switchesOption).toInt();
    if (switches < 10) {
        std::fputs("bench_soak_client: --switches must be 10 or more\n", stderr);
        return 2;
    }

    vokarin::Fonts::load(); // as the client does
    Soak soak(switches);
    return soak.run();
}
