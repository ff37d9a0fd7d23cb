#include "app/services.h"

#include "vokarin/config.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QStandardPaths>

namespace vokarin {

AppSettings AppSettings::fromBuild()
{
    const auto text = [](const char *value) { return QString::fromUtf8(value); };
    AppSettings s;
    s.dataFolder = applicationDataFolder(QString::fromLatin1(config::appId));
    s.pictureCache =
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/pictures");
    s.apiBase = QUrl(text(config::apiBaseUrl));
    s.siteBase = QUrl(text(config::siteBaseUrl));
    s.mediaBase = QUrl(text(config::mediaBaseUrl));
    s.webSite = text(config::webSiteUrl);
    s.corsRelay = text(config::corsRelayUrl);
    s.mirror4k = text(config::mirror4kUrl);
    s.eventsSocket = QUrl(text(config::eventsSocketUrl));
    s.secondarySourceName = text(config::secondarySourceName);
    s.secondarySourceLabel = text(config::secondarySourceLabel);
    s.updates = {text(config::updateManifestUrlTemplate), QByteArray(config::updaterPublicKey),
                 text(config::updaterExtraCa)};
    return s;
}

AppServices::AppServices(AppSettings appSettings, HostParts host)
    : settings(std::move(appSettings))
    , bridge(host.bridge)
    , files(settings.dataFolder)
    , cache(files)
    , records(cache)
    , preferences(host.settings)
    , presence(host.discord, preferences)
    , cookies(settings.dataFolder + QStringLiteral("/session.json"), host.secrets)
    , api(network, cookies, settings.apiBase)
    , events(host.bridge, settings.eventsSocket, [this] { return cookies.value(SessionCookies::access); })
    , currentUser(store, api, cookies, cache)
    , animes(api, cache, records)
    , social(api, records)
    , sources(api, {settings.siteBase, settings.secondarySourceName, settings.secondarySourceLabel})
    , updater(settings.updates.manifestUrlTemplate, settings.updates.publicKey,
              QString::fromLatin1(config::appVersion), settings.updates.extraCaPath,
              std::move(host.handOver)
                  .value_or(HandOver(QCoreApplication::applicationFilePath(),
                                     QCoreApplication::arguments().mid(1))))
{
    api.setSiteBase(settings.siteBase);
    // Requests wait for the session; the keychain answers while the
    // interface loads.
    (void)cookies.load();
}

AppServices::~AppServices()
{
    // What the screens and services left under way ends while every service
    // its coroutines may still touch exists: requests are aborted (their
    // callers see a failed request and, their screens gone, drop it), the
    // events channel closes, and the cache files' jobs run to their end.
    // Their coroutines resume through queued events, delivered here since the
    // event loop has ended: a coroutine that never resumes is never freed.
    // Each round may start work the next one ends.
    events.stop();
    for (int round = 0; round < 3; ++round) {
        for (QNetworkReply *reply : network.findChildren<QNetworkReply *>()) {
            if (reply->isRunning())
                reply->abort();
        }
        files.finishJobs();
        QCoreApplication::sendPostedEvents();
    }
}

void AppServices::prefetchFirstScreen()
{
    cache.prefetch(CurrentUser::cacheFile());
    for (const AnimeRepository::HomeBlock &block : AnimeRepository::homeBlocks())
        cache.prefetch(block.cacheFile);
}

} // namespace vokarin
