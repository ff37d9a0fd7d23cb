// The updater in a process of its own, as the client runs it, for the test of
// the whole road to the installer. Arguments: manifest URL template, file of
// the public key setting, CA file, program to start again, then the
// program's own arguments. Exit codes other than the hand-over's 0:
// 2 check failed, 3 no update, 4 download or verification failed.

#include "services/updater/updater.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>

namespace {

QCoro::Task<> road(vokarin::Updater &updater)
{
    const vokarin::UpdateCheck check = co_await updater.check();
    if (!check.error.isEmpty()) {
        std::fprintf(stderr, "check: %s\n", qPrintable(check.error));
        QCoreApplication::exit(2);
        co_return;
    }
    if (!check.release) {
        QCoreApplication::exit(3);
        co_return;
    }
    const QString error = co_await updater.downloadAndInstall(*check.release);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "install: %s\n", qPrintable(error));
        QCoreApplication::exit(4);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 5) {
        std::fputs("usage: handoverdriver TEMPLATE KEYFILE CAFILE PROGRAM [ARGS...]\n", stderr);
        return 64;
    }
    QFile keyFile(args.at(2));
    if (!keyFile.open(QIODevice::ReadOnly))
        return 64;
    vokarin::Updater updater(args.at(1), keyFile.readAll(), QStringLiteral("0.4.5"), args.at(3),
                             vokarin::HandOver(args.at(4), args.mid(5)));
    // The hand-over ends the event loop, so it must be running first.
    QTimer::singleShot(0, &updater, [&updater] { road(updater); });
    return QCoreApplication::exec();
}
