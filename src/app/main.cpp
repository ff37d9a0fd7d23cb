// The client: start-up in a fixed order, then the event loop.

#include "app/application.h"
#include "app/services.h"
#include "platform/deeplink.h"
#include "platform/externalurlpolicy.h"
#include "platform/fontconfiguration.h"
#include "platform/hostpaths.h"
#include "platform/nativehostbridge.h"
#include "platform/platform.h"
#include "platform/singleinstance.h"
#include "services/api/keychainsecretstore.h"
#include "services/presence/discordrpc.h"
#include "ui/playback/libmpv.h"
#include "ui/playback/scenerenderer.h"
#include "ui/theme/fonts.h"
#include "vokarin/config.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QSettings>
#include <QTimer>
#include <QUrl>

#include <clocale>
#include <cstdio>

Q_LOGGING_CATEGORY(lcStartup, "vokarin.startup", QtWarningMsg)

namespace {

using namespace vokarin;

// Long enough for the first screen's pictures and requests to be under way.
constexpr int libraryDelayMs = 3000;

ExternalUrlPolicy openPolicy(const AppSettings &settings)
{
    // The web site and the 4K mirror, each followed by "/" and any path.
    return ExternalUrlPolicy({QUrl(settings.webSite), QUrl(settings.mirror4k + QLatin1Char('/'))});
}

// A later start of the program: the deep-link event (if its arguments carry
// one) has been emitted; this only reports it.
void onSecondInstance(const QStringList &arguments)
{
    const QByteArray line = "A new app instance was opened with " + formatArgumentList(arguments).toUtf8() +
                            " and the deep link event was already triggered\n";
    std::fputs(line.constData(), stdout);
    std::fflush(stdout);
}

// The next frame drawn that shows what the scene holds now.
void logNextFrame(QQuickWindow *window, const char *what, QElapsedTimer sinceStart)
{
    QObject::connect(
        window, &QQuickWindow::afterAnimating, window,
        [sinceStart, window, what] {
            QObject::connect(
                window, &QQuickWindow::frameSwapped, window,
                [sinceStart, what] { qCDebug(lcStartup) << what << "after" << sinceStart.elapsed() << "ms"; },
                Qt::SingleShotConnection);
        },
        Qt::SingleShotConnection);
}

// For the start-up benchmark and for anyone timing a start by hand, in the
// order a signed-in start passes them: the first frame, the session read from
// the keychain, the home blocks reaching the store (from the cache files or
// the service), the session restored, and the first frame that holds anime
// cards. A start without a session ends on the first frame that shows the
// login screen instead.
void logFirstFrames(QQuickWindow *window, AppServices &services, AppRootController &root,
                    QElapsedTimer sinceStart)
{
    QObject::connect(
        &services.cookies, &CookieStore::loaded, window,
        [sinceStart] {
            qCDebug(lcStartup) << "session read from the keychain after" << sinceStart.elapsed() << "ms";
        },
        Qt::SingleShotConnection);
    QObject::connect(
        &root, &AppRootController::restoringChanged, window,
        [sinceStart, window, &services] {
            qCDebug(lcStartup) << "session restored after" << sinceStart.elapsed() << "ms";
            if (!services.store.userInfo().isObject())
                logNextFrame(window, "frame with the login screen", sinceStart);
        },
        Qt::SingleShotConnection);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [sinceStart] { qCDebug(lcStartup) << "first frame after" << sinceStart.elapsed() << "ms"; },
        Qt::SingleShotConnection);
    QObject::connect(
        &services.store, &Store::homePageListsChanged, window,
        [sinceStart, window] {
            qCDebug(lcStartup) << "home blocks in the store after" << sinceStart.elapsed() << "ms";
            logNextFrame(window, "frame with cards", sinceStart);
        },
        Qt::SingleShotConnection);
}

int run(int argc, char **argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    platform::shareFewHeaps();
    // The fonts' configuration is read while the application connects to
    // the display; the fonts wait for it.
    platform::FontConfigurationReader fontConfiguration;

    // 1. The application shell.
    const SceneRenderer renderer = vokarin::setSceneRenderer();
    QGuiApplication app(argc, argv);
    qCDebug(lcStartup).noquote() << (renderer == SceneRenderer::Software
                                         ? QStringLiteral("Qt Quick's software renderer chosen after")
                                         : QStringLiteral("OpenGL chosen after"))
                                 << sinceStart.elapsed() << "ms";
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
    //    window operations (the host bridge), the external opener, deep links
    //    and the single-instance callback.
    const AppSettings settings = AppSettings::fromBuild();
    NativeHostBridge bridge(openPolicy(settings));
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
    (void)discord.connectOnce(QString::fromLatin1(config::discordClientId),
                              hostpaths::discordIpcCandidates());

    // 5. The application: every service (the updater among them; the
    //    interface runs its check once the window has drawn), fonts, the
    //    interface.
    //    The services come first: the keychain read of the session and the
    //    cache files of the first screen run while the fonts and the
    //    interface load.
    KeychainSecretStore secrets(QString::fromLatin1(config::appId));
    QSettings preferences;
    AppServices services(settings, {bridge, secrets, preferences, discord});
    services.prefetchFirstScreen();
    // How the video is drawn, chosen once for the process before the
    // interface loads, after what draws the windows: where that is OpenGL,
    // this asks the driver its name while the first screen's reads run.
    vokarin::setVideoPath();
    fontConfiguration.wait();
    Fonts::load();
    qCDebug(lcStartup) << "fonts loaded after" << sinceStart.elapsed() << "ms";
    Application application(services);
    const QString loadError = application.load();
    if (!application.window())
        qFatal("error while running vokarin application: %s", qPrintable(loadError));
    bridge.setWindow(application.window());
    application.start();
    qCDebug(lcStartup) << "interface loaded after" << sinceStart.elapsed() << "ms";
    logFirstFrames(application.window(), services, application.root(), sinceStart);
    // The player's library is loaded a while after the first frame: not
    // before it, where it would hold up the start, and not on the first
    // press of "play", where it would hold up the player.
    QObject::connect(
        application.window(), &QQuickWindow::frameSwapped, &app,
        [] { QTimer::singleShot(libraryDelayMs, [] { LibMpv::loadInBackground(); }); },
        Qt::SingleShotConnection);

    return QGuiApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    return run(argc, argv);
}
