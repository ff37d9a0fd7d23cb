#pragma once

// Everything a page needs from one start of the client, against a given API
// base, over a data folder that outlives it (so a second one is a restart).

#include "apiclient.h"
#include "cookiestore.h"
#include "discordrpc.h"
#include "fakehostbridge.h"
#include "hostcommands.h"
#include "localcache.h"
#include "pagecontext.h"
#include "preferences.h"
#include "presenceupdater.h"
#include "recordcaches.h"
#include "secretstore.h"
#include "store.h"

#include <QNetworkAccessManager>
#include <QSettings>
#include <QThreadPool>

namespace pagestest {

class NoSecrets final : public vokarin::SecretStore {
public:
    // The session stays in memory for the test's run.
    QCoro::Task<ReadResult> read(QString) override { co_return ReadResult{Status::NotFound, {}}; }
    QCoro::Task<bool> write(QString, QString) override { co_return true; }
    QCoro::Task<bool> remove(QString) override { co_return true; }
};

struct Services {
    Services(const QString &dataFolder, const QString &base)
        : commands(dataFolder, discord)
        , cache(bridge, pool)
        , settings(dataFolder + QStringLiteral("/settings.ini"), QSettings::IniFormat)
        , preferences(settings)
        , presence(bridge, preferences)
        , records(cache)
        , cookies(dataFolder + QStringLiteral("/session.json"), secrets)
        , api(network, cookies, QUrl(base + QStringLiteral("/api/")))
        , context(store, api, cache, records, presence, bridge,
                  {base + QStringLiteral("/web/"), base + QStringLiteral("/relay/"), base + QStringLiteral("/4k")})
    {
        commands.registerWith(bridge.commands);
        // Requests wait for the session to be read.
        (void)cookies.load();
    }

    vokarin::DiscordRPC discord; // never connected
    vokarin::test::FakeHostBridge bridge;
    vokarin::HostCommands commands;
    QThreadPool pool;
    vokarin::LocalCache cache;
    QSettings settings;
    vokarin::Preferences preferences;
    vokarin::PresenceUpdater presence;
    vokarin::RecordCaches records;
    NoSecrets secrets;
    vokarin::CookieStore cookies;
    QNetworkAccessManager network;
    vokarin::ApiClient api;
    vokarin::Store store;
    vokarin::PageContext context;
};

} // namespace pagestest
