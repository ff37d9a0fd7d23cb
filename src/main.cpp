// The native host: start-up in a fixed order, then the event loop.

#include "commanddispatcher.h"
#include "deeplink.h"
#include "externalurlpolicy.h"
#include "fonts.h"
#include "nativehostbridge.h"
#include "platform.h"
#include "singleinstance.h"
#include "store.h"
#include "vokarin/config.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QUrl>
#include <QtQml/QQmlExtensionPlugin>

#include <clocale>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(Vokarin_BridgePlugin)
Q_IMPORT_QML_PLUGIN(Vokarin_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Vokarin_CorePlugin)

namespace {

using namespace vokarin;

ExternalUrlPolicy openPolicy()
{
    // The web site and the 4K mirror, each followed by "/" and any path.
    return ExternalUrlPolicy({QUrl(QString::fromUtf8(config::webSiteUrl)),
                              QUrl(QString::fromUtf8(config::mirror4kUrl) + QLatin1Char('/'))});
}

// A later start of the program: the deep-link event (if its arguments carry
// one) has been emitted; this only reports it.
void onSecondInstance(const QStringList &arguments)
{
    const QByteArray line = "A new app instance was opened with " + formatArgumentList(arguments).toUtf8()
                            + " and the deep link event was already triggered\n";
    std::fputs(line.constData(), stdout);
    std::fflush(stdout);
}

int run(int argc, char **argv)
{
    // 1. The application shell.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    // libmpv parses numbers with the C library: keep the decimal point a point.
    std::setlocale(LC_NUMERIC, "C");
    QGuiApplication::setApplicationName(QString::fromLatin1(config::productName));
    QGuiApplication::setApplicationVersion(QString::fromLatin1(config::appVersion));
    QGuiApplication::setOrganizationName(QString::fromLatin1(config::appId));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(config::appId));

    // Single instance first: a later copy hands over its arguments and leaves
    // before anything else is set up or drawn.
    SingleInstance instance(platform::instanceServerName(QString::fromLatin1(config::appId)));
    if (!instance.claim(QGuiApplication::arguments(), QDir::currentPath()))
        return 0;

    // 2. Platform components, in order: OS information, WebSocket client and
    //    process control (all part of the host bridge), the updater, the
    //    external opener, deep links and the single-instance callback.
    CommandDispatcher commands;
    NativeHostBridge bridge(commands, openPolicy());
    // Updater: registered here by the update issue's component (not built yet).
    bridge.setStartupArguments(QGuiApplication::arguments());
    QObject::connect(&instance, &SingleInstance::secondInstance, &bridge,
                     [&bridge](const QStringList &arguments, const QString &) {
                         bridge.deliverArguments(arguments);
                         onSecondInstance(arguments);
                     });

    // 3.–4. The Discord client, connected once, held as shared state: plugs in
    //       here with the host commands (not built yet).

    // 5. The host commands are registered with `commands` here.

    // 6. The application: fonts, the store, the interface.
    Fonts::load();
    Store store;
    StoreSingleton::setInstance(&store);

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QString loadError;
    QObject::connect(&engine, &QQmlApplicationEngine::warnings, &engine, [&loadError](const QList<QQmlError> &w) {
        for (const QQmlError &e : w)
            loadError += e.toString() + QLatin1Char('\n');
    });
    engine.setInitialProperties({{QStringLiteral("bridge"), QVariant::fromValue<HostBridge *>(&bridge)}});
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Vokarin/Main.qml")));
    auto *window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QWindow *>(engine.rootObjects().first());
    if (!window)
        qFatal("error while running vokarin application: %s", qPrintable(loadError));
    bridge.setWindow(window);

    return QGuiApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    return run(argc, argv);
}
