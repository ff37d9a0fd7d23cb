#pragma once

#include "services/api/apiclient.h"
#include "services/api/cookiestore.h"
#include "services/cache/cachefiles.h"
#include "services/cache/localcache.h"
#include "services/cache/recordcaches.h"
#include "services/catalogue/animerepository.h"
#include "services/events/eventssocket.h"
#include "services/preferences/preferences.h"
#include "services/presence/presenceupdater.h"
#include "services/social/socialservice.h"
#include "services/sources/sourceresolver.h"
#include "services/updater/updater.h"
#include "ui/account/currentuser.h"
#include "ui/store/store.h"

#include <QNetworkAccessManager>
#include <QUrl>

#include <memory>
#include <optional>

class QSettings;

namespace vokarin {

class DiscordRPC;
class HostBridge;
class SecretStore;

/// Where the services point and where they keep their data. `fromBuild()`
/// gives the build's own addresses and the user's folders; tests point them
/// at the stand-in and a temporary folder.
struct AppSettings {
    QString dataFolder;   ///< session file and cache files
    QString pictureCache; ///< the pictures' disk cache
    QUrl apiBase;
    QUrl siteBase;
    QUrl mediaBase;
    QString webSite;   ///< the site's root; its host names the presence line
    QString corsRelay; ///< prefix that lets posters from other hosts be read
    QString mirror4k;  ///< the 4K mirror, without a trailing "/"
    QUrl eventsSocket;
    /// The provider asked for one translation only, and how its failures are reported.
    QString secondarySourceName;
    QString secondarySourceLabel;
    struct Updates {
        QString manifestUrlTemplate;
        QByteArray publicKey;
        QString extraCaPath;
    } updates;
    /// How often the screens repeat their work. The program keeps these;
    /// tests shorten them rather than wait them out.
    struct Periods {
        int watchSaveMs = 14100;       ///< the player's save of how far the user got
        int presenceRefreshMs = 30000; ///< the friends page's new reading of their presence
    } periods;

    [[nodiscard]] static AppSettings fromBuild();
};

/// What the host gives the services: the operating system's side. The client
/// passes the real ones, tests their own.
struct HostParts {
    HostBridge &bridge;
    SecretStore &secrets;
    QSettings &settings;
    DiscordRPC &discord;
    /// Starts a verified release's installer and ends the program; none: the
    /// program's own (tests record it instead).
    std::optional<HandOver> handOver = std::nullopt;
};

/// Every service of the client, each built once, in the order they need each
/// other. They outlive every screen; screens reach them only through the
/// controllers `Controllers` makes.
class AppServices {
public:
    AppServices(AppSettings settings, HostParts host);
    ~AppServices();
    AppServices(const AppServices &) = delete;

    /// Starts reading the cache files of the first screen (the user and the
    /// home blocks), so that they are in memory when the interface, loading
    /// meanwhile, asks for them.
    void prefetchFirstScreen();
    AppServices &operator=(const AppServices &) = delete;

    const AppSettings settings;
    HostBridge &bridge;

    Store store;
    CacheFiles files;
    LocalCache cache;
    RecordCaches records;
    Preferences preferences;
    PresenceUpdater presence;
    CookieStore cookies;
    QNetworkAccessManager network;
    ApiClient api;
    EventsSocket events;
    CurrentUser currentUser;
    AnimeRepository animes;
    SocialService social;
    SourceResolver sources;
    Updater updater;
};

} // namespace vokarin
