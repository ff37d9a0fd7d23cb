// Helper for the single-instance test: claims the instance the way the client
// does at start-up, and nothing else. A copy that claims it prints "claimed"
// and then one line per copy that handed its arguments over; a later copy
// exits at once with 0.

#include "platform/platform.h"
#include "platform/singleinstance.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    vokarin::SingleInstance instance(
        vokarin::platform::instanceServerName(QStringLiteral("net.vokarin.papp")));
    if (!instance.claim(QCoreApplication::arguments(), QDir::currentPath()))
        return 0;
    QObject::connect(&instance, &vokarin::SingleInstance::secondInstance,
                     [](const QStringList &arguments, const QString &) {
                         std::printf("handed over: %s\n",
                                     qPrintable(arguments.mid(1).join(QLatin1Char(' '))));
                         std::fflush(stdout);
                     });
    std::printf("claimed\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
