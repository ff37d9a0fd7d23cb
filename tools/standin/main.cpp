// vokarin-standin: the loopback stand-in of the service for ./dev run and the
// end-to-end tests. See tools/standin/README.md.
#include "data/pictures.h"
#include "events/events.h"
#include "http/server.h"
#include "routes/routes.h"
#include "setup/assets.h"
#include "state/world.h"
#include "vokarin/config.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QSslCertificate>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <unistd.h>

using namespace standin;

namespace {

// Read end first, write end second. It carries the wish to quit from the signal handler to the
// event loop.
int signalPipe[2] = {-1, -1};

// A signal can interrupt the program anywhere, even inside malloc, so the handler calls nothing
// but write(), which is allowed there. Quitting is left to the notifier that main() puts on the
// read end.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// Follows XDG_CACHE_HOME and falls back to ~/.cache when the variable is unset or empty.
QString defaultDataDir()
{
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty())
        cache = QDir::homePath() + QStringLiteral("/.cache");
    return cache + QStringLiteral("/vokarin-standin");
}

// True when make-keys.sh has nothing to do (saves its run on most starts).
bool keysComplete(const QString &dir)
{
    for (const char *name : {"ca.pem", "ca.key", "server.pem", "server.key", "minisign.pub", "minisign.key",
                             "minisign.pub.b64"}) {
        if (!QFileInfo::exists(dir + QLatin1Char('/') + QLatin1String(name)))
            return false;
    }
    // Existing is not enough: a file of any other size counts as incomplete, so the keys are then
    // ensured again.
    if (QFileInfo(dir + QStringLiteral("/minisign.pub.b64")).size() != 152)
        return false;
    const auto chain = QSslCertificate::fromPath(dir + QStringLiteral("/server.pem"));
    // An unreadable certificate gives an empty chain and counts as incomplete. So does one with a
    // day or less to run, so that it does not expire in the middle of a session.
    return !chain.isEmpty() && chain.first().expiryDate() > QDateTime::currentDateTimeUtc().addDays(1);
}

// Qt's warning about XDG_RUNTIME_DIR (the stand-in never uses it) is noise
// in the banner that people read; everything else goes through.
QtMessageHandler defaultHandler = nullptr;
// Forwards through defaultHandler, so main() has to store the previous handler there before Qt has
// something to say.
void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR")))
        return;
    defaultHandler(type, context, message);
}

// The result is meant to be returned from main() as the exit status, which is 2 for each failed
// start.
int fail(const QString &message)
{
    std::fprintf(stderr, "vokarin-standin: %s\n", qPrintable(message));
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    // Pictures are painted with fonts, which needs a GUI application; it
    // never opens a window.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Done before the application object is built, so that messages from its construction pass the
    // filter too.
    defaultHandler = qInstallMessageHandler(messageHandler);
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vokarin-standin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Loopback stand-in of the vokarin service: every endpoint the client calls, the events socket, "
        "generated media, the HTTPS update host and a control API under /__control/."));
    parser.addHelpOption();
    const QCommandLineOption port({"p", "port"}, "HTTP port on 127.0.0.1 (0: a free one).", "port",
                                  QString::number(vokarin::config::standinPort));
    const QCommandLineOption tlsPort("tls-port", "HTTPS port of the update host (0: a free one).", "port",
                                     QString::number(vokarin::config::standinTlsPort));
    const QCommandLineOption data(
        "data", "Folder for the generated keys and release files (default: " + defaultDataDir() + ").", "dir",
        defaultDataDir());
    const QCommandLineOption keysDir("keys", "Folder of the keys (default: <data>/keys).", "dir");
    const QCommandLineOption media("media", "Folder of the generated media (default: <data>/media).", "dir");
    const QCommandLineOption duration("media-duration", "Length in seconds of media generated when missing.",
                                      "seconds", QStringLiteral("120"));
    const QCommandLineOption noMedia("no-media",
                                     "Do not generate missing media (video requests answer 503).");
    const QCommandLineOption country("country", "Country that \"i\" answers (e.g. RU).", "code");
    const QCommandLineOption updateVersion(
        "update-version", "Version the update manifest offers (default: the client's own).", "version");
    const QCommandLineOption verbose("verbose", "Print every request.");
    parser.addOptions(
        {port, tlsPort, data, keysDir, media, duration, noMedia, country, updateVersion, verbose});
    // Ends the process by itself for --help and for unknown options, so the code below sees only
    // options that parsed.
    parser.process(app);

    bool okPort = false, okTls = false, okDuration = false;
    const int httpPort = parser.value(port).toInt(&okPort);
    const int httpsPort = parser.value(tlsPort).toInt(&okTls);
    const int mediaDuration = parser.value(duration).toInt(&okDuration);
    // The flags are needed because toInt() gives 0 on failure and 0 is a valid choice here:
    // without them "--port abc" would quietly pick a free port. The range check also keeps the
    // later casts to quint16 from wrapping, where 65536 would turn into 0.
    if (!okPort || !okTls || httpPort < 0 || httpPort > 65535 || httpsPort < 0 || httpsPort > 65535)
        return fail(QStringLiteral("bad port"));
    if (!okDuration || mediaDuration < 4)
        return fail(QStringLiteral("--media-duration must be 4 seconds or more"));

    // End with the parent (a test that crashed, the dev script) and on SIGTERM/SIGINT.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The handlers are installed only once the pipe and its notifier exist, so onSignal() has a
    // valid descriptor to write to. If pipe() fails, both signals keep the disposition they had.
    if (::pipe(signalPipe) == 0) {
        auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        // Runs in the event loop, where quit() makes app.exec() return and the objects in main()
        // are destroyed in order.
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
        std::signal(SIGTERM, onSignal);
        std::signal(SIGINT, onSignal);
    }

    // Made absolute so that the folders no longer depend on the working directory, also where they
    // are handed to scripts or printed.
    const QString dataDir = QDir(parser.value(data)).absolutePath();
    // An explicit --keys wins over the folder below --data; --media works the same way.
    const QString keyFolder =
        parser.isSet(keysDir) ? QDir(parser.value(keysDir)).absolutePath() : dataDir + "/keys";
    const QString mediaFolder =
        parser.isSet(media) ? QDir(parser.value(media)).absolutePath() : dataDir + "/media";
    const QString scripts = QStringLiteral(VOKARIN_STANDIN_SCRIPTS_DIR);

    UpdateKeys keys(keyFolder, scripts + QStringLiteral("/make-keys.sh"));
    QString error;
    // ensure() runs only when the check fails, so a normal start leaves the keys as they are.
    if (!keysComplete(keyFolder) && !keys.ensure(&error))
        return fail(error);
    const QSslConfiguration tls = keys.tlsConfiguration(&error);
    // The error text is the only sign of failure used here, so error must still be empty before
    // the call above. It is: a failed ensure() has already returned.
    if (!error.isEmpty())
        return fail(error);

    Server server;
    // Opened before the World is built, because its URLs need the real port numbers, which are
    // unknown until then if 0 was given. Qt announces connections through the event loop, which
    // app.exec() starts after the routes are in place.
    if (!server.listen(quint16(httpPort), &error) || !server.listenTls(quint16(httpsPort), tls, &error))
        return fail(error);

    World world(QString::fromUtf8(vokarin::config::secondarySourceName),
                QStringLiteral("http://127.0.0.1:%1").arg(server.port()),
                QStringLiteral("https://127.0.0.1:%1").arg(server.tlsPort()));
    // Upper-cased, so "--country ru" is the same as "--country RU".
    if (parser.isSet(country))
        world.defaultCountry = parser.value(country).toUpper();
    if (parser.isSet(updateVersion))
        world.defaultUpdateVersion = parser.value(updateVersion);
    // Has to follow the two assignments above, so that the state is reset with the chosen defaults
    // already in place.
    world.reset();

    Pictures pictures(QStringLiteral(VOKARIN_STANDIN_FONT_FILE));
    MediaStore mediaStore(mediaFolder, mediaDuration, !parser.isSet(noMedia),
                          scripts + QStringLiteral("/make-media.sh"));
    EventsHub events(world, server);
    // Must be set before upgrades arrive, as the server answers 404 to each of them while there is
    // no gate. The lambda refers to the local hub, so it may be called only while that exists.
    server.webSocketGate = [&events](const Request &request) { return events.gate(request); };

    Services services{world, pictures, mediaStore, keys, events, server};
    // Five groups share the plain router, where the first match wins: if two patterns overlap, the
    // group added earlier gets the request. The update routes go to the TLS port and the control
    // routes to a router of their own.
    addSessionRoutes(server.routes(), services);
    addCatalogueRoutes(server.routes(), services);
    addSocialRoutes(server.routes(), services);
    addPlaybackRoutes(server.routes(), services);
    addMediaRoutes(server.routes(), services);
    addUpdateRoutes(server.tlsRoutes(), services);
    addControlRoutes(server.control(), services);
    if (parser.isSet(verbose))
        server.setVerbose(true);

    mediaStore.start();

    const QString code = World::mailCode(People::demoUsername);
    // Prints the ports really in use, which is how a caller that passed 0 learns them.
    std::printf("vokarin-standin ready: http://127.0.0.1:%d https://127.0.0.1:%d\n", server.port(),
                server.tlsPort());
    std::printf("  demo account: %s / %s\n", qPrintable(People::demoUsername),
                qPrintable(People::demoPassword));
    std::printf("  mail login:   %s, code %s (the client sends %s)\n", qPrintable(People::demoEmail),
                qPrintable(code), qPrintable(World::strippedCode(code)));
    std::printf("  keys:         %s (ca.pem, minisign.pub, minisign.pub.b64)\n", qPrintable(keyFolder));
    std::printf("  media:        %s (%s)\n", qPrintable(mediaFolder),
                qPrintable(mediaStore.toJson().value("state").toString()));
    std::printf("  control:      http://127.0.0.1:%d/__control/status\n", server.port());
    // Output to a pipe or file is buffered in full, and app.exec() does not return for a long
    // time. Without the flush, a script waiting for the "ready" line could wait forever.
    std::fflush(stdout);

    return app.exec();
}
