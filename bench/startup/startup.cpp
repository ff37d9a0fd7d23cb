// Starts a program repeatedly and times process start → its "first frame"
// line on standard error. Prints the medians of the client and of the bare
// window side by side, and their ratio.
//
//   bench_startup <bin dir> [runs]

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

double timeToFirstFrame(const QString &program, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    p.start(program, {});
    if (!p.waitForStarted(5000))
        return -1;
    QByteArray err;
    while (clock.elapsed() < 30000) {
        p.waitForReadyRead(50);
        err += p.readAllStandardError();
        if (err.contains("first frame"))
            break;
    }
    const double ms = err.contains("first frame") ? clock.nsecsElapsed() / 1e6 : -1;
    p.terminate();
    if (!p.waitForFinished(5000))
        p.kill(), p.waitForFinished(5000);
    return ms;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? -1 : v.at(v.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString binDir = args.value(1, QCoreApplication::applicationDirPath());
    const int runs = args.value(2, QStringLiteral("9")).toInt();

    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *sub : {"runtime", "data", "config", "cache"}) {
        QDir(home.path()).mkpath(QString::fromLatin1(sub));
    }
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vokarin.startup.debug=true"));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QList<double> client, bare;
    // Interleaved, so that a slow phase of the machine hits both alike; the
    // first pair warms the disk cache and is dropped.
    for (int i = 0; i <= runs; ++i) {
        const double c = timeToFirstFrame(binDir + QStringLiteral("/vokarin"), env);
        const double b = timeToFirstFrame(binDir + QStringLiteral("/bench_bare_window"), env);
        if (i == 0)
            continue;
        if (c > 0)
            client << c;
        if (b > 0)
            bare << b;
    }
    const double mc = median(client), mb = median(bare);
    std::printf("startup: process start -> first frame of the main window (median of %d runs)\n", runs);
    std::printf("  %-28s %8.1f ms\n", "vokarin", mc);
    std::printf("  %-28s %8.1f ms\n", "bare Qt Quick window", mb);
    std::printf("  %-28s %8.2f x\n", "ratio", mb > 0 ? mc / mb : 0.0);
    return (mc > 0 && mb > 0) ? 0 : 1;
}
