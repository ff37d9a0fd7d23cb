// Starts programs repeatedly and times process start → a line on standard
// error. Two cases, each beside the bare Qt Quick window's first frame:
//
//   first start   a new profile: the first frame of the main window, and the
//                 first frame that shows the login screen (the window may
//                 draw before it: the login screen waits for the session's
//                 index);
//   cached cards  a signed-in profile whose home blocks are in the cache
//                 files and whose service cannot be reached: the first frame
//                 that shows anime cards.
//
// The bare window is measured twice: as Qt draws it by default (OpenGL, here
// on Mesa's llvmpipe), the reference; and on Qt Quick's software renderer,
// which the client chooses where no GPU driver is at hand.
//
// Prints the medians side by side and their ratios, each against its goal (at
// most 1.5x and 2.0x the bare window on the software renderer), and the
// client's own marks of its last run with the time between them. Then the
// idle cost of the first screen of each case (the login screen, the home
// page): CPU of the client and of the X server over 10 s while nobody touches
// the window (goal for the home page, whose loaders turn while the service is
// down: at most 3 % of a core).
//
//   bench_startup <bin dir> [runs]

#include "../playback/procstat.h"
#include "services/api/apiclient.h"
#include "services/api/cookiestore.h"
#include "services/api/keychainsecretstore.h"
#include "services/cache/cachefiles.h"
#include "vokarin/config.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

// The time from the start of `program` to each of `lines` on its standard
// error, in their order (-1 for a line that did not come within 30 s).
QList<double> timeToLines(const QString &program, const QProcessEnvironment &env,
                          const QList<QByteArray> &lines, QByteArray *output = nullptr)
{
    QList<double> times(lines.size(), -1);
    QProcess p;
    p.setProcessEnvironment(env);
    // Waits end when standard error has something, not only standard output:
    // otherwise each wait ran its whole 20 ms, and every time came out
    // rounded up to the next 20 ms.
    p.setReadChannel(QProcess::StandardError);
    QElapsedTimer clock;
    clock.start();
    p.start(program, {});
    if (!p.waitForStarted(5000))
        return times;
    QByteArray err;
    while (clock.elapsed() < 30000 && times.last() < 0) {
        p.waitForReadyRead(20);
        err += p.readAllStandardError();
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (times[i] < 0 && err.contains(lines[i]))
                times[i] = clock.nsecsElapsed() / 1e6;
    }
    if (output)
        *output = err;
    p.terminate();
    if (!p.waitForFinished(5000))
        p.kill(), p.waitForFinished(5000);
    return times;
}

double timeToLine(const QString &program, const QProcessEnvironment &env, const QByteArray &line)
{
    return timeToLines(program, env, {line}).first();
}

const char *goal(bool met)
{
    return met ? "met" : "not met";
}

struct Idle {
    double client = -1, xServer = -1, frames = -1;
};

// Starts the client, waits for `line` and 2 s more for the screen to settle,
// then reads the CPU time the client and the X server spend in 10 s; or,
// with `countFrames`, counts the frames drawn in those 10 s instead (Qt's
// render loop names each in its log, whose timing and writing cost a tenth
// of an idle client's CPU: the two figures come from two runs).
Idle idleRun(const QString &program, QProcessEnvironment env, const QByteArray &line, bool countFrames)
{
    Idle idle;
    QProcess p;
    p.setReadChannel(QProcess::StandardError);
    if (countFrames)
        env.insert(QStringLiteral("QT_LOGGING_RULES"),
                   env.value(QStringLiteral("QT_LOGGING_RULES")) +
                       QStringLiteral(";qt.scenegraph.time.renderloop.debug=true"));
    p.setProcessEnvironment(env);
    p.start(program, {});
    if (!p.waitForStarted(5000))
        return idle;
    QElapsedTimer clock;
    clock.start();
    QByteArray err;
    while (!err.contains(line) && clock.elapsed() < 30000) {
        p.waitForReadyRead(20);
        err += p.readAllStandardError();
    }
    if (err.contains(line)) {
        // The client's log is read meanwhile, so that it never waits on a full pipe.
        auto readFor = [&p](int ms) {
            QByteArray log;
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < ms) {
                p.waitForReadyRead(int(std::max<qint64>(1, ms - waited.elapsed())));
                log += p.readAllStandardError();
            }
            return log;
        };
        readFor(2000);
        const qint64 x = benchproc::xServerPid();
        const auto c0 = benchproc::cpuSeconds(p.processId());
        const auto x0 = benchproc::cpuSeconds(x);
        QElapsedTimer wall;
        wall.start();
        const QByteArray log = readFor(10000);
        const double seconds = wall.nsecsElapsed() / 1e9;
        const auto c1 = benchproc::cpuSeconds(p.processId());
        const auto x1 = benchproc::cpuSeconds(x);
        if (countFrames) {
            idle.frames = log.count("Frame rendered") / seconds;
        } else {
            if (c0 && c1)
                idle.client = 100 * (*c1 - *c0) / seconds;
            if (x && x0 && x1)
                idle.xServer = 100 * (*x1 - *x0) / seconds;
        }
    }
    p.terminate();
    if (!p.waitForFinished(5000))
        p.kill(), p.waitForFinished(5000);
    return idle;
}

Idle idleCpu(const QString &program, const QProcessEnvironment &env, const QByteArray &line)
{
    Idle idle = idleRun(program, env, line, false);
    idle.frames = idleRun(program, env, line, true).frames;
    return idle;
}

// `goalPercent`: the most the screen may cost at rest, client and X server
// together, in per cent of a core; none when negative.
void reportIdle(const char *what, const Idle &idle, double goalPercent = -1)
{
    const double total = idle.client + std::max(0.0, idle.xServer);
    std::printf("  %-28s %6.1f %% + X server %5.1f %% = %6.1f %% of a core, %5.1f frames a second\n", what,
                idle.client, idle.xServer, total, idle.frames);
    if (goalPercent >= 0)
        std::printf("  %-28s goal <= %.1f %% of a core: %s\n", "", goalPercent,
                    goal(idle.client >= 0 && total <= goalPercent));
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? -1 : v.at(v.size() / 2);
}

// A profile folder of its own, given to the programs through the XDG variables.
QProcessEnvironment profile(const QTemporaryDir &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *sub : {"runtime", "data", "config", "cache"})
        QDir(home.path()).mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vokarin.startup.debug=true"));
    return env;
}

bool writeJson(const QString &path, const QJsonValue &value)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(value.isArray() ? QJsonDocument(value.toArray()).toJson()
                            : QJsonDocument(value.toObject()).toJson());
    return true;
}

// The signed-in profile: a session in the keychain of this D-Bus session, the
// cached user and four home blocks of 15 anime. Pictures point at a closed
// port, as they would with the service down and nothing in the picture cache.
bool prepareSignedIn(const QProcessEnvironment &env)
{
    for (const QString &name : {QStringLiteral("XDG_DATA_HOME"), QStringLiteral("XDG_RUNTIME_DIR")})
        qputenv(name.toLocal8Bit().constData(), env.value(name).toLocal8Bit());
    const QString data = vokarin::applicationDataFolder(QString::fromLatin1(vokarin::config::appId));
    if (!QDir().mkpath(data + QStringLiteral("/cache")))
        return false;

    vokarin::KeychainSecretStore secrets(QString::fromLatin1(vokarin::config::appId));
    vokarin::CookieStore cookies(data + QStringLiteral("/session.json"), secrets);
    QCoro::waitFor(cookies.load());
    vokarin::SessionCookies::writePair(cookies, QStringLiteral("bench-access"),
                                       QStringLiteral("bench-refresh"));
    QCoro::waitFor(cookies.flushed());
    if (!cookies.isPersistent()) {
        std::fputs("bench_startup: no keychain in this session; run it through ./dev bench\n", stderr);
        return false;
    }

    const QJsonObject user{{QStringLiteral("id"), 1},
                           {QStringLiteral("username"), QStringLiteral("bench")},
                           {QStringLiteral("level"), 3}};
    if (!writeJson(data + QStringLiteral("/cache/userinfo.json"), user))
        return false;
    for (int block = 0; block < 4; ++block) {
        QJsonArray animes;
        for (int i = 0; i < 15; ++i) {
            const int id = 1000 + block * 100 + i;
            animes.append(QJsonObject{
                {QStringLiteral("id"), id},
                {QStringLiteral("titles"),
                 QJsonObject{{QStringLiteral("russian"), QStringLiteral("Аниме %1").arg(id)}}},
                {QStringLiteral("description"),
                 QStringLiteral(
                     "Описание [[героя]] в [character=1]две[/character] строки, длиннее карточки. ")
                     .repeated(3)},
                {QStringLiteral("poster"), QStringLiteral("http://127.0.0.1:9/poster/%1.png").arg(id)},
                {QStringLiteral("uhd"), i % 2 == 0},
                {QStringLiteral("score"), 7.5},
                {QStringLiteral("rating"), QStringLiteral("pg_13")}});
        }
        if (!writeJson(data + QStringLiteral("/cache/home_%1.json").arg(block), animes))
            return false;
    }
    return true;
}

struct Figures {
    QList<QList<double>> client; // for each of the client's lines
    QList<double> bare, bareSoftware;
    QByteArray lastClientOutput;
};

// Interleaved, so that a slow phase of the machine hits both alike; the first
// pair warms the disk cache and is dropped.
Figures measure(const QString &binDir, const QProcessEnvironment &env, const QList<QByteArray> &clientLines,
                int runs)
{
    Figures f;
    f.client.resize(clientLines.size());
    for (int i = 0; i <= runs; ++i) {
        const QList<double> c =
            timeToLines(binDir + QStringLiteral("/vokarin"), env, clientLines, &f.lastClientOutput);
        const QString bare = binDir + QStringLiteral("/bench_bare_window");
        const double b = timeToLine(bare, env, "first frame");
        QProcessEnvironment software = env;
        software.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        const double s = timeToLine(bare, software, "first frame");
        if (i == 0)
            continue;
        for (qsizetype l = 0; l < c.size(); ++l)
            if (c[l] > 0)
                f.client[l] << c[l];
        if (b > 0)
            f.bare << b;
        if (s > 0)
            f.bareSoftware << s;
    }
    return f;
}

// `goalRatio`: the most the client may take, as a multiple of the bare
// window on the software renderer (the renderer it chooses without a GPU);
// `names`: what each of the client's lines marks.
bool report(const char *what, const Figures &f, int runs, const QList<const char *> &names, double goalRatio)
{
    const double mb = median(f.bare), ms = median(f.bareSoftware);
    std::printf("startup: process start -> %s (median of %d runs)\n", what, runs);
    std::printf("  %-40s %8.1f ms\n", "bare Qt Quick window", mb);
    std::printf("  %-40s %8.1f ms\n", "bare window, Qt Quick's software renderer", ms);
    bool ok = mb > 0;
    for (qsizetype l = 0; l < f.client.size(); ++l) {
        const double mc = median(f.client[l]);
        std::printf("  %-40s %8.1f ms\n", names.value(l), mc);
        std::printf("    %-38s %8.2f x\n", "ratio to the bare window", mb > 0 ? mc / mb : 0.0);
        std::printf("    %-38s %8.2f x   goal <= %.2fx: %s\n", "ratio to it on the software renderer",
                    ms > 0 ? mc / ms : 0.0, goalRatio, goal(ms > 0 && mc > 0 && mc / ms <= goalRatio));
        ok = ok && mc > 0;
    }
    // The client's own marks ("… after N ms") of the last run, each with the
    // time since the one before, for where the time goes.
    std::printf("  the client's marks in its last run (time since the mark before):\n");
    qint64 before = 0;
    for (const QByteArray &l : f.lastClientOutput.split('\n')) {
        const qsizetype at = l.lastIndexOf(" after ");
        if (at < 0)
            continue;
        const qint64 ms = l.mid(at + 7).split(' ').value(0).toLongLong();
        std::printf("    %-70s +%3lld ms\n", l.trimmed().constData(), static_cast<long long>(ms - before));
        before = ms;
    }
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString binDir = args.value(1, QCoreApplication::applicationDirPath());
    const int runs = args.value(2, QStringLiteral("9")).toInt();

    QTemporaryDir fresh;
    // The first frame may come before the login screen is made: the start
    // waits on the session's index for that. Both are timed.
    const Figures first =
        measure(binDir, profile(fresh), {"first frame", "frame with the login screen"}, runs);
    bool ok = report("first frame of the main window, new profile", first, runs,
                     {"vokarin, its first frame", "vokarin, the login screen drawn"}, 1.5);

    QTemporaryDir signedIn;
    const QProcessEnvironment env = profile(signedIn);
    if (!prepareSignedIn(env))
        return 1;
    const Figures cards = measure(binDir, env, {"frame with cards"}, runs);
    ok =
        report("first frame with cached cards, signed in, service down", cards, runs, {"vokarin"}, 2.0) && ok;

    std::printf(
        "idle: CPU over 10 s, 2 s after the first screen showed (frames counted in a run of their own)\n");
    const QString client = binDir + QStringLiteral("/vokarin");
    QTemporaryDir idleProfile;
    reportIdle("login screen (new profile)", idleCpu(client, profile(idleProfile), "first frame"));
    // The home page waits for a service that is down: its four loaders turn.
    reportIdle("home page (cached cards)", idleCpu(client, env, "frame with cards"), 3.0);
    return ok ? 0 : 1;
}
