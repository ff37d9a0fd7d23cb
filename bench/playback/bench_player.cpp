// The player screen of the real client beside what it is built on, in one run.
//
// The client is composed as the program composes it (AppHarness: every
// service, the real Main.qml), signed in against the stand-in service with its
// generated media (40 s, HLS ladder up to 1080p), in a 1024x650 window under
// X. It plays the first episode of the stand-in's "uploads1080" anime: its
// highest quality, a 1080p HLS playlist.
//
// 1. Episode row click -> first video frame. The clock runs from a real
//    pointer click on the anime page's first episode row to the first
//    `frameDrawn` of the player page's video item; the 500 ms page switch
//    (the page-loading screen every switch shows) is taken off. Beside it:
//    mpv alone, from its process start to its "first video frame after
//    restart shown", on the address the client played (the store's current
//    quality `src`), with the output the playback benchmark gives mpv
//    (--vo=gpu --gpu-sw, the same software renderer) in a 1024x650 window.
//    Goal: the client within 1.2x of mpv alone.
//    Warm: before anything is timed the client plays the episode once and
//    goes home, and it goes home after every timed click too. So every timed
//    click finds the player's QML types compiled, libmpv and its decoders
//    loaded, the service connection open and the media in the page cache,
//    as mpv alone finds its libraries and the media after its first run. A
//    cold first click would mostly time one-off loading that mpv alone does
//    not have to do, and could not be repeated in one process.
//
// 2. CPU while playing, in % of one core: the client's process (the bench
//    itself is the client: its own threads, mpv's among them) plus the X
//    server that serves $DISPLAY, over the same window. In each of three
//    rounds (a click on the episode, then home again) the client is measured
//    three times: with the controls kept visible (the pointer moves by a
//    pixel every 500 ms; the controls' opacity must stay 1), with them faded
//    (no movement; the opacity must reach and stay 0), and faded again after
//    a second in picture-in-picture and back (the small window, hidden
//    again, must cost nothing). Beside them, each its process plus the X
//    server, on the same address in a window of the same size:
//    - the engine alone, the playback_harness program (Qt's
//      -qwindowgeometry);
//    - `mpv --vo=x11`, mpv's own cheapest output without a GPU;
//    - `mpv --vo=null`, mpv decoding without showing anything: what any
//      player pays before it draws.
//    Every mpv here decodes the sound to a null output when there is no
//    sound device, as the client does.
//    Goals: against the engine, and after picture-in-picture against before
//    it, no measurable rise (the total no further above the other's than the
//    runs of one figure differ from each other); against mpv --vo=x11, with
//    the controls faded, the total at most 1.0x and the part above decoding
//    (the total minus mpv --vo=null's) at most 0.9x of mpv's. The X server's
//    share is printed for each round of the client beside each run of mpv
//    --vo=x11: with the controls faded, as small as mpv's (goal: the rounds'
//    mean no more than mpv's mean) and steady (goal: no round above 1.5x
//    mpv's largest run).
//    Peak PSS (proportional set size, sampled from /proc/<pid>/smaps_rollup
//    every 500 ms, the client's own every 5 s): the client over its three
//    rounds, each reference from its start to its end. Goal: the client at
//    most 1.1x mpv --vo=x11. Shared pages count a share for each process
//    that maps them: while mpv runs, the client (resting on its home page,
//    libmpv and its decoders loaded) takes part of mpv's libraries' pages
//    (about 8 MiB here); while the client plays, no mpv does the same for it.
//    The stand-in serving the media runs beside all of them and counts in
//    none. The episode is 40 s long: a figure longer than what is left of it
//    is made of several stretches of steady playing, each from about 1 s
//    into the episode (the seek back to the start is not counted).
//
// 3. Wake-ups a second: the context switches of every thread of the process
//    (and of its main thread, which runs the interface) over 10 s, paused and
//    playing with the controls faded, beside `mpv --vo=x11` on the same
//    address in a window of the same size. A thread that has nothing to do
//    sleeps; each wake-up costs a laptop's battery its share.
//    Goals: paused at most 2 a second; playing no more than mpv.
//
// The measurements of 1 are done in the order client, reference, reference,
// client, those of 2 in the order client, engine, mpv x11, mpv null, client,
// mpv null, mpv x11, engine, client, so that a slow phase of the machine
// hits all alike. The tables show each run and the mean (for CPU: the mean
// process, X server and total, and each run's total); the ratios and goals
// are on the means. The figures are noisy on a shared machine; they are
// never a test.
//
// Build and run from a release tree:
//   VOKARIN_PRESET=release ./dev build --target bench_player
//   tools/with-session --xvfb build/release/bin/bench_player [--seconds N]
// --seconds: the length of each CPU figure (default 20).
// The first run in a build tree generates the stand-in's media (minutes).

#include "benchclient.h"
#include "clientstart.h"
#include "procstat.h"
#include "ui/pages/player/playercontroller.h"
#include "ui/playback/mpvitem.h"
#include "ui/playback/playbackengine.h"
#include "ui/theme/fonts.h"
#include "uidriver.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include "app/qmlmodules.h"

namespace {

using benchproc::contextSwitches;
using benchproc::cpuSeconds;
using benchproc::xServerPid;

using benchclient::settle;
using benchclient::spin;
using benchclient::waitMs;

using vokarin::test::findItem;

const QSize windowSize(1024, 650);
// The page-loading screen shows for this long on every page switch.
constexpr double pageSwitchMs = 500;
// Stretches of playing start this far into the episode and stop this far
// before its end, away from opening and ending work.
constexpr double startAt = 1;
constexpr double endMargin = 2;
constexpr int wakeupSeconds = 10;
// Reading its own smaps_rollup costs the client about 6 ms of CPU here (its
// mappings are many): every 5 s that is 0.1 % of a core in its figures.
constexpr int clientPssMs = 5000;

void say(const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

// CPU time of one process and of the X server over the same stretches of
// wall time; several stretches add up.
struct Cpu {
    double process = 0; // seconds
    double xserver = 0;
    double wall = 0;

    [[nodiscard]] double processPercent() const { return wall > 0 ? 100 * process / wall : 0; }
    [[nodiscard]] double xPercent() const { return wall > 0 ? 100 * xserver / wall : 0; }
    [[nodiscard]] double totalPercent() const { return processPercent() + xPercent(); }
};

class CpuStretch {
public:
    CpuStretch(QString process, qint64 xPid)
        : m_process(std::move(process))
        , m_x(xPid > 0 ? QString::number(xPid) : QString())
    {
        m_processStart = cpuSeconds(m_process).value_or(0);
        m_xStart = m_x.isEmpty() ? 0 : cpuSeconds(m_x).value_or(0);
        m_clock.start();
    }

    // Ends the stretch and adds it to `into`.
    void addTo(Cpu &into) const
    {
        into.wall += m_clock.nsecsElapsed() / 1e9;
        into.process += cpuSeconds(m_process).value_or(m_processStart) - m_processStart;
        if (!m_x.isEmpty())
            into.xserver += cpuSeconds(m_x).value_or(m_xStart) - m_xStart;
    }

private:
    QString m_process;
    QString m_x;
    double m_processStart = 0;
    double m_xStart = 0;
    QElapsedTimer m_clock;
};

// Reads a child's output line by line as it comes.
QMetaObject::Connection onLines(QProcess &process, std::function<void(const QString &)> handle)
{
    auto pending = std::make_shared<QByteArray>();
    return QObject::connect(&process, &QProcess::readyRead, &process, [&process, pending, handle] {
        *pending += process.readAll();
        qsizetype end;
        while ((end = pending->indexOf('\n')) >= 0) {
            handle(QString::fromUtf8(pending->left(end)));
            pending->remove(0, end + 1);
        }
    });
}

void finish(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

double mean(const QList<double> &values)
{
    double sum = 0;
    for (double v : values)
        sum += v;
    return values.isEmpty() ? 0 : sum / double(values.size());
}

// How far the runs of one figure lie apart, as a share of their mean.
double spread(const QList<double> &values)
{
    if (values.isEmpty())
        return 0;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    const double m = mean(values);
    return m > 0 ? (*high - *low) / m : 0;
}

QString number(std::optional<double> value, int decimals = 0)
{
    return value ? QString::number(*value, 'f', decimals) : QStringLiteral("none");
}

// Three runs' figures, a column each, "-" for a run not made.
QString runCells(const QList<double> &runs)
{
    QString cells;
    for (int i = 0; i < 3; ++i)
        cells += QStringLiteral(" %1").arg(
            i < runs.size() ? QString::number(runs[i], 'f', 1) : QStringLiteral("-"), 9);
    return cells;
}

std::optional<double> largest(std::optional<double> a, std::optional<double> b)
{
    if (!a || !b)
        return a ? a : b;
    return std::max(*a, *b);
}

// Wake-ups a second of a process and of its main thread; none when not measured.
struct Wakeups {
    std::optional<double> all;
    std::optional<double> main;
};

struct IdleFigures {
    Wakeups paused;
    Wakeups playing;
};

// The wake-ups of `pid` while this thread runs its event loop for `ms`.
Wakeups wakeupsOver(qint64 pid, int ms)
{
    const benchproc::Switches before = contextSwitches(pid);
    QElapsedTimer clock;
    clock.start();
    spin(ms);
    const benchproc::Switches after = contextSwitches(pid);
    const double seconds = clock.nsecsElapsed() / 1e9;
    return {(after.all - before.all) / seconds, (after.main - before.main) / seconds};
}

struct ClientCpu {
    Cpu visible;
    Cpu faded;
    Cpu afterPip;                  // faded, after a picture-in-picture round trip
    bool heldVisible = true;       // the opacity stayed 1 throughout
    bool heldFaded = true;         // … stayed 0 throughout
    std::optional<double> peakPss; // MiB, over the round
};

// One run of a program beside the client.
struct Reference {
    Cpu cpu;
    std::optional<double> peakPss; // MiB, from its start to its end
};

struct PlayingFigures {
    QList<ClientCpu> client;
    QList<Reference> engine;
    QList<Reference> mpvX11;
    QList<Reference> mpvNull;
};

class PlayerBench {
public:
    explicit PlayerBench(int seconds)
        : m_seconds(seconds)
    {
    }

    int run()
    {
        if (!setUp())
            return 1;
        if (!warmUp())
            return 1;

        say(QStringLiteral("1. episode row click -> first video frame, beside mpv alone..."));
        QList<std::optional<double>> client, mpv;
        client << timedClick();
        mpv << mpvFirstFrame();
        mpv << mpvFirstFrame();
        client << timedClick();

        say(QStringLiteral("2. CPU while playing (%1 s a figure), beside the engine alone and mpv "
                           "--vo=x11 and --vo=null...")
                .arg(m_seconds));
        PlayingFigures playing;
        playing.client << clientPlaying();
        playing.engine << enginePlaying();
        playing.mpvX11 << mpvPlaying(QStringLiteral("x11"));
        playing.mpvNull << mpvPlaying(QStringLiteral("null"));
        playing.client << clientPlaying();
        playing.mpvNull << mpvPlaying(QStringLiteral("null"));
        playing.mpvX11 << mpvPlaying(QStringLiteral("x11"));
        playing.engine << enginePlaying();
        playing.client << clientPlaying();

        say(QStringLiteral("3. wake-ups while paused and playing, beside mpv --vo=x11..."));
        const IdleFigures clientIdle = clientWakeups();
        const IdleFigures mpvIdle{mpvWakeups(true), mpvWakeups(false)};

        report(client, mpv);
        reportPlaying(playing);
        reportWakeups(clientIdle, mpvIdle);
        const bool complete =
            std::all_of(client.begin(), client.end(), [](auto v) { return v.has_value(); }) &&
            std::all_of(mpv.begin(), mpv.end(), [](auto v) { return v.has_value(); }) && m_failures == 0;
        return complete ? 0 : 1;
    }

private:
    bool fail(const QString &what)
    {
        ++m_failures;
        say(QStringLiteral("bench_player: ") + what);
        return false;
    }

    bool setUp()
    {
        m_xPid = xServerPid();
        if (!m_xPid)
            say(QStringLiteral("bench_player: no X server found for DISPLAY=%1; X server CPU left out")
                    .arg(qEnvironmentVariable("DISPLAY")));

        if (const QString error =
                m_client.start(QStringLiteral(PLAYER_MEDIA_DIR), QStringLiteral("vokarin-bench-player"));
            !error.isEmpty())
            return fail(error);
        m_window = m_client.window();
        if (m_window->size() != windowSize)
            say(QStringLiteral("bench_player: the main window is %1x%2, not %3x%4")
                    .arg(m_window->width())
                    .arg(m_window->height())
                    .arg(windowSize.width())
                    .arg(windowSize.height()));
        return true;
    }

    // Clicks the first episode row; the milliseconds from the click to the
    // first video frame of the player page, the page switch taken off.
    std::optional<double> clickToFirstFrame()
    {
        QQuickItem *row = m_client.openAnimePage();
        if (!row) {
            fail(QStringLiteral("the anime page showed no episode row"));
            return std::nullopt;
        }
        QEventLoop loop;
        QElapsedTimer clock;
        std::optional<double> firstFrame;
        QPointer<vokarin::MpvItem> video;
        // The player page is made when the page switch ends; the first frame
        // it can draw follows its first scene graph sync, so looking for its
        // video item before each frame of the window never misses it.
        const QMetaObject::Connection lookup =
            QObject::connect(m_window, &QQuickWindow::afterAnimating, &loop, [&] {
                if (video)
                    return;
                QQuickItem *page = m_client.playerPage();
                video = page ? qobject_cast<vokarin::MpvItem *>(findItem(page, QStringLiteral("video")))
                             : nullptr;
                if (!video)
                    return;
                QObject::connect(video, &vokarin::MpvItem::frameDrawn, &loop, [&] {
                    if (firstFrame)
                        return;
                    firstFrame = clock.nsecsElapsed() / 1e6;
                    loop.quit();
                });
            });
        QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
        const QPoint at = vokarin::test::centreOf(row);
        clock.start();
        QTest::mouseClick(m_window, Qt::LeftButton, {}, at);
        loop.exec();
        QObject::disconnect(lookup);
        if (!firstFrame) {
            fail(QStringLiteral("the player drew no video frame within %1 s").arg(waitMs / 1000));
            return std::nullopt;
        }
        if (m_videoSize.isEmpty() && video)
            m_videoSize = video->size().toSize();
        return *firstFrame - pageSwitchMs;
    }

    void goHome()
    {
        if (!m_client.goHome())
            fail(QStringLiteral("the client did not go home"));
    }

    // One untimed play, then home: see the header.
    bool warmUp()
    {
        say(QStringLiteral("warming the client up: one untimed play..."));
        if (!clickToFirstFrame())
            return false;
        if (!m_client.waitPlaying(startAt))
            return fail(QStringLiteral("the episode did not play"));
        m_url = m_client.store().currentQuality()[QStringLiteral("src")].toString();
        m_quality = m_client.store().currentQuality()[QStringLiteral("quality")].toInt();
        m_duration = m_client.engine()->duration();
        goHome();
        if (m_url.isEmpty())
            return fail(QStringLiteral("the store has no current quality"));
        if (!(m_duration > startAt + endMargin + 5))
            return fail(QStringLiteral("the episode is %1 s long").arg(m_duration));
        return true;
    }

    std::optional<double> timedClick()
    {
        const std::optional<double> ms = clickToFirstFrame();
        goHome();
        return ms;
    }

    // Starts mpv alone on the client's address in a window of the client's
    // size, with `options` after those every run of it here shares, and waits
    // for its first video frame. The ms from its start to that frame; none
    // when it showed none within waitMs. The caller ends it.
    std::optional<double> startMpv(QProcess &mpv, const QStringList &options)
    {
        mpv.setProcessChannelMode(QProcess::MergedChannels);
        QEventLoop loop;
        QElapsedTimer clock;
        std::optional<double> firstFrame;
        const QMetaObject::Connection reading = onLines(mpv, [&](const QString &line) {
            if (!firstFrame && line.contains(QLatin1String("first video frame after restart shown"))) {
                firstFrame = clock.nsecsElapsed() / 1e6;
                loop.quit();
            }
        });
        QObject::connect(&mpv, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&mpv, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
        const QStringList arguments =
            QStringList{QStringLiteral("--no-config"),
                        QStringLiteral("--geometry=%1x%2").arg(windowSize.width()).arg(windowSize.height()),
                        // As the client: the sound decoded even without a sound device.
                        QStringLiteral("--audio-fallback-to-null=yes"),
                        QStringLiteral("--msg-level=all=warn,cplayer=v")} +
            options + QStringList{m_url};
        clock.start();
        mpv.start(QStringLiteral("mpv"), arguments);
        loop.exec();
        // What mpv says from now on is read and dropped: the handler above
        // refers to this call's locals.
        QObject::disconnect(reading);
        QObject::connect(&mpv, &QProcess::readyRead, &mpv, [&mpv] { mpv.readAll(); });
        if (!firstFrame)
            fail(QStringLiteral("mpv %1 showed no video frame: %2")
                     .arg(options.join(u' '), mpv.errorString()));
        return firstFrame;
    }

    // mpv alone: process start -> its first video frame, on the client's address.
    std::optional<double> mpvFirstFrame()
    {
        QProcess mpv;
        const CpuStretch resting(QStringLiteral("self"), 0);
        const std::optional<double> firstFrame =
            startMpv(mpv, {QStringLiteral("--vo=gpu"), QStringLiteral("--gpu-sw")});
        resting.addTo(m_clientResting);
        finish(mpv);
        settle();
        return firstFrame;
    }

    // A reference that plays: `process`, started and past `startAt`, over
    // `seconds` (its CPU and the X server's into `figures`, the client's own
    // meanwhile since `resting`), its peak PSS; then it ends and the client
    // comes to rest.
    void measurePlaying(QProcess &process, benchproc::PeakPss &pss, const CpuStretch &resting, double seconds,
                        Reference &figures)
    {
        const CpuStretch stretch(QString::number(process.processId()), m_xPid);
        spin(int(seconds * 1000));
        stretch.addTo(figures.cpu);
        resting.addTo(m_clientResting);
        pss.stop();
        finish(process);
        figures.peakPss = largest(figures.peakPss, pss.peak());
        settle();
    }

    // mpv alone playing the client's address with the video output `output`
    // from `startAt`: its process and the X server over `m_seconds` (each
    // stretch a new mpv), and its peak PSS from its start to its end.
    Reference mpvPlaying(const QString &output)
    {
        Reference figures;
        const double longest = m_duration - startAt - endMargin - 1;
        double remaining = m_seconds;
        while (remaining > 0.05) {
            const double stretchS = std::min(remaining, longest);
            QProcess mpv;
            benchproc::PeakPss pss;
            QObject::connect(&mpv, &QProcess::started, &mpv, [&] { pss.follow(mpv.processId()); });
            const CpuStretch resting(QStringLiteral("self"), 0);
            if (!startMpv(mpv,
                          {QStringLiteral("--vo=") + output, QStringLiteral("--start=%1").arg(startAt)})) {
                resting.addTo(m_clientResting);
                finish(mpv);
                return figures;
            }
            measurePlaying(mpv, pss, resting, stretchS, figures);
            remaining -= stretchS;
        }
        return figures;
    }

    // The client playing the episode: controls visible, then faded.
    ClientCpu clientPlaying()
    {
        ClientCpu figures;
        benchproc::PeakPss pss(clientPssMs);
        pss.follow(QStringLiteral("self"));
        if (!clickToFirstFrame() || !m_client.waitPlaying(startAt)) {
            fail(QStringLiteral("the client did not play"));
            goHome();
            return figures;
        }
        figures.heldVisible = playFor(true, figures.visible);
        figures.heldFaded = playFor(false, figures.faded);
        if (pictureInPictureAndBack())
            figures.heldFaded = playFor(false, figures.afterPip) && figures.heldFaded;
        pss.stop();
        figures.peakPss = pss.peak();
        goHome();
        return figures;
    }

    // Into picture-in-picture and back, as the player's button and Escape in
    // the small window do, with a second of playing there.
    bool pictureInPictureAndBack()
    {
        QQuickItem *page = m_client.playerPage();
        QObject *pip = page ? page->findChild<QObject *>(QStringLiteral("pip")) : nullptr;
        auto *small = pip ? pip->property("window").value<QQuickWindow *>() : nullptr;
        if (!small)
            return fail(QStringLiteral("the player page has no picture-in-picture"));
        QMetaObject::invokeMethod(pip, "enter");
        if (!QTest::qWaitFor([&] { return pip->property("active").toBool() && small->isExposed(); }, 5000))
            return fail(QStringLiteral("picture-in-picture did not open"));
        const double at = m_client.position();
        if (!QTest::qWaitFor([&] { return m_client.position() > at + 1; }, 10000))
            return fail(QStringLiteral("the video stopped in picture-in-picture"));
        QMetaObject::invokeMethod(pip, "leave");
        if (!QTest::qWaitFor([&] { return !pip->property("active").toBool() && !small->isVisible(); }, 5000))
            return fail(QStringLiteral("picture-in-picture did not close"));
        return true;
    }

    // `m_seconds` of playing with the controls visible or faded, in stretches
    // that fit the episode. False when the controls left that state.
    bool playFor(bool visible, Cpu &cpu)
    {
        vokarin::PlayerController *c = m_client.controller();
        if (!c)
            return fail(QStringLiteral("the player page is gone"));
        const QPoint rest(m_window->width() / 2, m_window->height() / 4);
        QTimer mover;
        int step = 0;
        // A pixel right, a pixel back: always a new place for the pointer.
        QObject::connect(&mover, &QTimer::timeout, &mover,
                         [&] { QTest::mouseMove(m_window, rest + QPoint(++step % 2, 0)); });
        mover.setInterval(500);
        const double target = visible ? 1 : 0;
        bool held = true;
        double remaining = m_seconds;
        while (remaining > 0.05 && c == m_client.controller()) {
            const double longest = m_duration - startAt - endMargin;
            if (m_duration - endMargin - m_client.position() < std::min(remaining, longest - 3)) {
                c->seekTo(0);
                if (!QTest::qWaitFor([&] { return m_client.position() < startAt; }, waitMs) ||
                    !m_client.waitPlaying(startAt))
                    return fail(QStringLiteral("the client did not play again from the start"));
            }
            if (visible) {
                QTest::mouseMove(m_window, rest);
                mover.start();
            }
            if (!QTest::qWaitFor([&] { return c->controlsOpacity() == target; }, 5000))
                return fail(QStringLiteral("the controls' opacity did not reach %1").arg(target));
            const double stretchS = std::min(remaining, m_duration - endMargin - m_client.position());
            if (stretchS <= 0)
                continue;
            const QMetaObject::Connection watch =
                QObject::connect(c, &vokarin::PlayerController::controlsOpacityChanged, c, [&] {
                    if (c->controlsOpacity() != target)
                        held = false;
                });
            const CpuStretch stretch(QStringLiteral("self"), m_xPid);
            spin(int(stretchS * 1000));
            stretch.addTo(cpu);
            QObject::disconnect(watch);
            held = held && c->controlsOpacity() == target;
            mover.stop();
            remaining -= stretchS;
        }
        return held;
    }

    // The client's wake-ups playing with the controls faded, then paused.
    IdleFigures clientWakeups()
    {
        IdleFigures figures;
        if (!clickToFirstFrame() || !m_client.waitPlaying(startAt)) {
            fail(QStringLiteral("the client did not play"));
            goHome();
            return figures;
        }
        vokarin::PlayerController *c = m_client.controller();
        if (m_duration - endMargin - m_client.position() < wakeupSeconds + 3) {
            c->seekTo(0);
            if (!QTest::qWaitFor([&] { return m_client.position() < startAt; }, waitMs) ||
                !m_client.waitPlaying(startAt)) {
                fail(QStringLiteral("the client did not play again from the start"));
                goHome();
                return figures;
            }
        }
        if (!QTest::qWaitFor([&] { return c->controlsOpacity() == 0; }, 5000)) {
            fail(QStringLiteral("the controls did not fade"));
        } else {
            spin(500);
            figures.playing = wakeupsOver(QCoreApplication::applicationPid(), wakeupSeconds * 1000);
        }
        c->togglePlay();
        if (!QTest::qWaitFor([&] { return m_client.engine()->paused(); }, 5000)) {
            fail(QStringLiteral("the client did not pause"));
        } else {
            // The controls show again and come to rest.
            spin(1000);
            figures.paused = wakeupsOver(QCoreApplication::applicationPid(), wakeupSeconds * 1000);
        }
        goHome();
        return figures;
    }

    // mpv's own window on the client's address, paused on its first picture
    // or playing from `startAt`.
    Wakeups mpvWakeups(bool paused)
    {
        QProcess mpv;
        QStringList options{QStringLiteral("--vo=x11"), QStringLiteral("--start=%1").arg(startAt)};
        if (paused)
            options.prepend(QStringLiteral("--pause"));
        Wakeups figures;
        if (startMpv(mpv, options)) {
            spin(paused ? 1000 : 500);
            figures = wakeupsOver(mpv.processId(), wakeupSeconds * 1000);
        }
        finish(mpv);
        settle();
        return figures;
    }

    void reportWakeups(const IdleFigures &client, const IdleFigures &mpv)
    {
        std::printf("\n3. wake-ups a second over %d s: context switches of every thread (of the main "
                    "thread)\n",
                    wakeupSeconds);
        std::printf("  %-46s %18s %18s\n", "", "paused", "playing, faded");
        const auto cell = [](const Wakeups &w) {
            return w.all ? QStringLiteral("%1 (%2)").arg(*w.all, 0, 'f', 1).arg(w.main.value_or(0), 0, 'f', 1)
                         : QStringLiteral("none");
        };
        std::printf("  %-46s %18s %18s\n", "client (player screen)", qPrintable(cell(client.paused)),
                    qPrintable(cell(client.playing)));
        std::printf("  %-46s %18s %18s\n", "mpv alone (--vo=x11)", qPrintable(cell(mpv.paused)),
                    qPrintable(cell(mpv.playing)));
        if (client.paused.all)
            std::printf("  goal paused <= 2 a second: %s\n", *client.paused.all <= 2 ? "met" : "not met");
        if (client.playing.all && mpv.playing.all)
            std::printf("  playing: client / mpv %.2fx; goal <= 1.00x: %s\n",
                        *client.playing.all / *mpv.playing.all,
                        *client.playing.all <= *mpv.playing.all ? "met" : "not met");
        std::fflush(stdout);
    }

    // The engine alone: playback_harness on the same address in a window of
    // the same size, measured from `startAt` into the episode like the client,
    // and its peak PSS from its start to its end.
    Reference enginePlaying()
    {
        Reference figures;
        const QString harness =
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("playback_harness"));
        const double longest = m_duration - startAt - endMargin - 1;
        double remaining = m_seconds;
        while (remaining > 0.05) {
            const double stretchS = std::min(remaining, longest);
            QProcess process;
            process.setProcessChannelMode(QProcess::MergedChannels);
            benchproc::PeakPss pss;
            QObject::connect(&process, &QProcess::started, &process,
                             [&] { pss.follow(process.processId()); });
            QEventLoop loop;
            bool playing = false;
            static const QRegularExpression reached(QStringLiteral("^playing-s ([\\d.]+)"));
            onLines(process, [&](const QString &line) {
                const auto m = reached.match(line);
                if (!playing && m.hasMatch() && m.captured(1).toDouble() >= startAt) {
                    playing = true;
                    loop.quit();
                }
            });
            QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
            QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
            QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
            // Qt's own option sizes the harness's window like the client's;
            // the harness quits by itself only long after the stretch.
            const QStringList arguments{
                QStringLiteral("-qwindowgeometry"),
                QStringLiteral("%1x%2").arg(windowSize.width()).arg(windowSize.height()), m_url,
                QString::number(int(stretchS) + 60)};
            const CpuStretch resting(QStringLiteral("self"), 0);
            process.start(harness, arguments);
            loop.exec();
            if (!playing) {
                resting.addTo(m_clientResting);
                fail(QStringLiteral("the engine alone did not play: %1").arg(process.errorString()));
                finish(process);
                return figures;
            }
            measurePlaying(process, pss, resting, stretchS, figures);
            remaining -= stretchS;
        }
        return figures;
    }

    void report(const QList<std::optional<double>> &client, const QList<std::optional<double>> &mpv)
    {
        std::printf("player: the stand-in's \"uploads1080\" episode 1, %dp HLS, %.0f s\n", m_quality,
                    m_duration);
        std::printf("  %s\n", qPrintable(m_url));
        std::printf("  windows %dx%d (the client's video item %dx%d)\n", windowSize.width(),
                    windowSize.height(), m_videoSize.width(), m_videoSize.height());

        std::printf("\n1. episode row click -> first video frame, ms (client: warm, minus the %.0f ms page "
                    "switch); order client, mpv, mpv, client\n",
                    pageSwitchMs);
        std::printf("  %-46s %9s %9s %9s\n", "", "run 1", "run 2", "mean");
        QList<double> c, m;
        for (const auto &v : client)
            if (v)
                c << *v;
        for (const auto &v : mpv)
            if (v)
                m << *v;
        std::printf("  %-46s %9s %9s %9s\n", "client: click -> frame - 500",
                    qPrintable(number(client.value(0))), qPrintable(number(client.value(1))),
                    qPrintable(number(c.isEmpty() ? std::nullopt : std::optional(mean(c)))));
        std::printf("  %-46s %9s %9s %9s\n", "mpv alone (--vo=gpu --gpu-sw): start -> frame",
                    qPrintable(number(mpv.value(0))), qPrintable(number(mpv.value(1))),
                    qPrintable(number(m.isEmpty() ? std::nullopt : std::optional(mean(m)))));
        if (c.size() == 2 && m.size() == 2 && mean(m) > 0) {
            const double ratio = mean(c) / mean(m);
            std::printf("  %-46s %28.2fx   goal <= 1.20x: %s\n", "ratio client / mpv alone", ratio,
                        ratio <= 1.2 ? "met" : "not met");
        } else {
            std::printf("  %-46s %29s\n", "ratio client / mpv alone", "-");
        }
        std::fflush(stdout);
    }

    void reportPlaying(const PlayingFigures &playing)
    {
        std::printf(
            "\n2. CPU while playing, %% of one core over %d s: the process + the X server%s; peak PSS, "
            "MiB\n",
            m_seconds, m_xPid ? "" : " (no X server found: left out)");
        std::printf("  order client, engine, mpv x11, mpv null, client, mpv null, mpv x11, engine, client\n");
        std::printf("  %-38s %9s %9s %9s %9s %9s %9s %9s\n", "", "process", "X server", "total", "run 1",
                    "run 2", "run 3", "peak PSS");
        struct Row {
            double total = 0; // the means
            double x = 0;
            double spread = 0; // of the runs' totals
            QList<double> xRuns;
            bool complete = false; // every run measured
        };
        const auto row = [](const char *what, const QList<Cpu> &runs, std::optional<double> pss) {
            Row r;
            QList<double> process, total;
            r.complete = !runs.isEmpty();
            for (const Cpu &c : runs) {
                process << c.processPercent();
                r.xRuns << c.xPercent();
                total << c.totalPercent();
                r.complete = r.complete && c.wall > 0;
            }
            r.total = mean(total);
            r.x = mean(r.xRuns);
            r.spread = spread(total);
            std::printf("  %-38s %9.1f %9.1f %9.1f%s %9s\n", what, mean(process), r.x, r.total,
                        qPrintable(runCells(total)), qPrintable(number(pss)));
            return r;
        };
        const auto references = [](const QList<Reference> &runs) {
            QList<Cpu> cpu;
            std::optional<double> pss;
            for (const Reference &r : runs) {
                cpu << r.cpu;
                pss = largest(pss, r.peakPss);
            }
            return std::pair(cpu, pss);
        };
        QList<Cpu> visibleRuns, fadedRuns, afterPipRuns;
        std::optional<double> clientPss;
        bool heldVisible = true, heldFaded = true;
        for (const ClientCpu &r : playing.client) {
            visibleRuns << r.visible;
            fadedRuns << r.faded;
            afterPipRuns << r.afterPip;
            clientPss = largest(clientPss, r.peakPss);
            heldVisible = heldVisible && r.heldVisible;
            heldFaded = heldFaded && r.heldFaded;
        }
        const auto [engineRuns, enginePss] = references(playing.engine);
        const auto [x11Runs, x11Pss] = references(playing.mpvX11);
        const auto [nullRuns, nullPss] = references(playing.mpvNull);
        const Row v = row("client, controls visible", visibleRuns, clientPss);
        const Row f = row("client, controls faded", fadedRuns, clientPss);
        const Row p = row("client, faded after picture-in-picture", afterPipRuns, clientPss);
        const Row e = row("engine alone (playback_harness)", engineRuns, enginePss);
        const Row x11 = row("mpv --vo=x11", x11Runs, x11Pss);
        const Row decoding = row("mpv --vo=null (decoding only)", nullRuns, nullPss);
        const auto goal = [](bool met) { return met ? "met" : "not met"; };

        if (v.complete && f.complete && e.complete && e.total > 0) {
            // A rise counts when it is larger than the runs of one figure differ.
            const double noise = std::max({v.spread, f.spread, e.spread});
            const double rv = v.total / e.total, rf = f.total / e.total;
            std::printf("  ratio of totals: visible / engine alone %.2fx, faded / engine alone %.2fx\n", rv,
                        rf);
            std::printf("  runs of one figure differ by up to %.0f %%; goal no measurable rise: %s\n",
                        100 * noise, goal(rv - 1 <= noise && rf - 1 <= noise));
        }
        if (f.complete && p.complete && f.total > 0) {
            // Against the noise of the state before: a rise that comes and
            // goes from round to round would widen its own runs' spread.
            const double ratio = p.total / f.total;
            std::printf(
                "  faded after picture-in-picture / faded %.2fx; the faded runs differ by up to %.0f %%; "
                "goal no measurable rise: %s\n",
                ratio, 100 * f.spread, goal(ratio - 1 <= f.spread));
        }
        if (f.complete && x11.complete && x11.total > 0) {
            const double ratio = f.total / x11.total;
            std::printf("  total, faded / mpv --vo=x11: %.2fx; goal <= 1.00x: %s\n", ratio,
                        goal(ratio <= 1.0));
        }
        if (f.complete && x11.complete && decoding.complete && x11.total > decoding.total) {
            const double client = f.total - decoding.total, reference = x11.total - decoding.total;
            const double ratio = client / reference;
            std::printf(
                "  above decoding (total - mpv --vo=null's %.1f): faded %.1f, mpv --vo=x11 %.1f: %.2fx; "
                "goal <= 0.90x: %s\n",
                decoding.total, client, reference, ratio, goal(ratio <= 0.9));
        }
        if (clientPss && x11Pss && *x11Pss > 0) {
            const double ratio = *clientPss / *x11Pss;
            std::printf("  peak PSS, client / mpv --vo=x11: %.0f / %.0f MiB = %.2fx; goal <= 1.10x: %s\n",
                        *clientPss, *x11Pss, ratio, goal(ratio <= 1.1));
        }
        if (m_xPid) {
            std::printf("  the X server's share, %% of one core, by round of the client and run of mpv:\n");
            const auto shares = [](const char *what, const QList<double> &runs) {
                std::printf("  %-38s%s\n", what, qPrintable(runCells(runs)));
            };
            shares("client, controls visible", v.xRuns);
            shares("client, controls faded", f.xRuns);
            shares("client, faded after picture-in-picture", p.xRuns);
            shares("mpv --vo=x11", x11.xRuns);
            if (f.complete && x11.complete) {
                // A jump multiplies the share several times over; 1.5x
                // leaves room for the runs' own noise.
                const double most = *std::max_element(x11.xRuns.begin(), x11.xRuns.end());
                const double worst = *std::max_element(f.xRuns.begin(), f.xRuns.end());
                std::printf("  faded: mean %.1f %% against mpv --vo=x11's %.1f %%; goal no more: %s\n", f.x,
                            x11.x, goal(f.x <= x11.x));
                std::printf(
                    "  faded: largest round %.1f %%; goal no jump (at most 1.5x mpv's largest run, %.1f "
                    "%%): %s\n",
                    worst, most, goal(worst <= 1.5 * most));
            }
        }
        std::printf(
            "  controls held visible (opacity 1) throughout: %s; held faded (opacity 0) throughout: %s\n",
            heldVisible ? "yes" : "no", heldFaded ? "yes" : "no");
        std::printf("  (the client rested on its home page during the references: %.1f %% of a core, not "
                    "counted)\n",
                    m_clientResting.processPercent());
        std::fflush(stdout);
    }

    const int m_seconds;
    benchclient::Client m_client;
    QQuickWindow *m_window = nullptr;
    qint64 m_xPid = 0;
    QString m_url;
    int m_quality = 0;
    double m_duration = 0;
    QSize m_videoSize;
    Cpu m_clientResting;
    int m_failures = 0;
};

} // namespace

int main(int argc, char **argv)
{
    const auto app = benchproc::startAsTheClient(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The player screen of the client beside mpv alone and "
                                                    "the engine alone."));
    parser.addHelpOption();
    const QCommandLineOption seconds(QStringLiteral("seconds"),
                                     QStringLiteral("Length of each CPU figure in seconds (default 20)."),
                                     QStringLiteral("seconds"), QStringLiteral("20"));
    parser.addOption(seconds);
    // Positional arguments meant for other benchmarks of bench/run-all are left alone.
    parser.process(*app);
    const int length = parser.value(seconds).toInt();
    if (length < 1) {
        std::fputs("bench_player: --seconds must be 1 or more\n", stderr);
        return 2;
    }

    vokarin::Fonts::load(); // as the client does
    PlayerBench bench(length);
    return bench.run();
}
