// The native host: start-up in a fixed order, then the event loop.

#include "apiclient.h"
#include "approotcontroller.h"
#include "cachefiles.h"
#include "commanddispatcher.h"
#include "cookiestore.h"
#include "deeplink.h"
#include "discordrpc.h"
#include "eventssocket.h"
#include "externalurlpolicy.h"
#include "fonts.h"
#include "hostcommands.h"
#include "hostpaths.h"
#include "keychainsecretstore.h"
#include "localcache.h"
#include "nativehostbridge.h"
#include "pagecontext.h"
#include "picturenetwork.h"
#include "platform.h"
#include "preferences.h"
#include "presenceupdater.h"
#include "recordcaches.h"
#include "singleinstance.h"
#include "store.h"
#include "updater.h"
#include "vokarin/config.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSettings>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrl>
#include <QtQml/QQmlExtensionPlugin>

#include <clocale>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(Vokarin_BridgePlugin)
Q_IMPORT_QML_PLUGIN(Vokarin_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Vokarin_CorePlugin)
Q_IMPORT_QML_PLUGIN(Vokarin_PagesPlugin)

Q_LOGGING_CATEGORY(lcStartup, "vokarin.startup", QtWarningMsg)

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
    QElapsedTimer sinceStart;
    sinceStart.start();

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
    // The updater; the interface runs its check once the window has drawn.
    Updater updater(QString::fromUtf8(config::updateManifestUrlTemplate), QByteArray(config::updaterPublicKey),
                    QString::fromLatin1(config::appVersion), QString::fromUtf8(config::updaterExtraCa),
                    HandOver(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1)));
    bridge.setStartupArguments(QGuiApplication::arguments());
    QObject::connect(&instance, &SingleInstance::secondInstance, &bridge,
                     [&bridge](const QStringList &arguments, const QString &) {
                         bridge.deliverArguments(arguments);
                         onSecondInstance(arguments);
                     });

    // 3.–4. The Discord client, connected once, held as shared state. The
    //       attempt runs on the client's own thread; presence updates wait
    //       for it, the window does not.
    DiscordRPC discord;
    (void)discord.connectOnce(QString::fromLatin1(config::discordClientId), hostpaths::discordIpcCandidates());

    // 5. The host commands.
    HostCommands hostCommands(applicationDataFolder(QString::fromLatin1(config::appId)), discord);
    hostCommands.registerWith(commands);

    // 6. The application: fonts, the store, the interface.
    Fonts::load();
    qCDebug(lcStartup) << "fonts loaded after" << sinceStart.elapsed() << "ms";
    Store store;
    StoreSingleton::setInstance(&store);

    // The interface's services: cache files, the session, the API client, the
    // events socket and the root that starts them.
    QThreadPool cachePool;
    LocalCache cache(bridge, cachePool);
    QNetworkAccessManager network;
    KeychainSecretStore secrets(QString::fromLatin1(config::appId));
    CookieStore cookies(applicationDataFolder(QString::fromLatin1(config::appId)) + QStringLiteral("/session.json"),
                        secrets);
    ApiClient api(network, cookies, QUrl(QString::fromUtf8(config::apiBaseUrl)));
    api.setSiteBase(QUrl(QString::fromUtf8(config::siteBaseUrl)));
    EventsSocket events(bridge, QUrl(QString::fromUtf8(config::eventsSocketUrl)),
                        [&cookies] { return cookies.value(SessionCookies::access); });
    AppRootController root(store, api, cookies, cache, bridge, events);
    // The keychain answers while the interface loads.
    cookies.load();

    // What the pages need beside the store and the API client; the storage
    // classes are plain C++, so the pages get them through one QObject.
    QSettings settings;
    Preferences preferences(settings);
    PresenceUpdater presence(bridge, preferences);
    RecordCaches records(cache);
    PageContext pageContext(store, api, cache, records, presence, bridge,
                            {QString::fromUtf8(config::webSiteUrl), QString::fromUtf8(config::corsRelayUrl),
                             QString::fromUtf8(config::mirror4kUrl)});
    PictureNetworkFactory pictureNetworks(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
                                          + QStringLiteral("/pictures"));

    QQmlApplicationEngine engine;
    engine.setNetworkAccessManagerFactory(&pictureNetworks);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QString loadError;
    QObject::connect(&engine, &QQmlApplicationEngine::warnings, &engine, [&loadError](const QList<QQmlError> &w) {
        for (const QQmlError &e : w)
            loadError += e.toString() + QLatin1Char('\n');
    });
    engine.setInitialProperties({{QStringLiteral("bridge"), QVariant::fromValue<HostBridge *>(&bridge)},
                                 {QStringLiteral("updater"), QVariant::fromValue(&updater)},
                                 {QStringLiteral("api"), QVariant::fromValue(&api)},
                                 {QStringLiteral("cookies"), QVariant::fromValue(&cookies)},
                                 {QStringLiteral("appController"), QVariant::fromValue(&root)},
                                 {QStringLiteral("pageContext"), QVariant::fromValue(&pageContext)}});
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Vokarin/Main.qml")));
    auto *window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QWindow *>(engine.rootObjects().first());
    if (!window)
        qFatal("error while running vokarin application: %s", qPrintable(loadError));
    bridge.setWindow(window);
    root.start();
    qCDebug(lcStartup) << "interface loaded after" << sinceStart.elapsed() << "ms";
    // For the start-up benchmark and for anyone timing a start by hand.
    QObject::connect(
        qobject_cast<QQuickWindow *>(window), &QQuickWindow::frameSwapped, window,
        [sinceStart] { qCDebug(lcStartup) << "first frame after" << sinceStart.elapsed() << "ms"; },
        Qt::SingleShotConnection);
    // The first frame that holds anime cards: the first frame prepared after
    // the home blocks first arrive (from the cache files, or the service).
    auto *quickWindow = qobject_cast<QQuickWindow *>(window);
    QObject::connect(
        &store, &Store::homePageListsChanged, window,
        [sinceStart, quickWindow] {
            QObject::connect(
                quickWindow, &QQuickWindow::afterAnimating, quickWindow,
                [sinceStart, quickWindow] {
                    QObject::connect(
                        quickWindow, &QQuickWindow::frameSwapped, quickWindow,
                        [sinceStart] { qCDebug(lcStartup) << "frame with cards after" << sinceStart.elapsed() << "ms"; },
                        Qt::SingleShotConnection);
                },
                Qt::SingleShotConnection);
        },
        Qt::SingleShotConnection);

    return QGuiApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    return run(argc, argv);
}
