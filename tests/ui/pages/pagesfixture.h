#pragma once

// One start of the client's services, built by the client's own composition
// root, against the stand-in at `base` and over a data folder that outlives
// it (so a second one is a restart).

#include "app/controllers.h"
#include "app/services.h"
#include "apptestharness.h"
#include "services/api/secretstore.h"

#include <QNetworkReply>
#include <QTest>

namespace pagestest {

class NoSecrets final : public vokarin::SecretStore {
public:
    // The session stays in memory for the test's run.
    QCoro::Task<ReadResult> read(QString) override { co_return ReadResult{Status::NotFound, {}}; }
    QCoro::Task<bool> write(QString, QString) override { co_return true; }
    QCoro::Task<bool> remove(QString) override { co_return true; }
};

/// Where the client points when the stand-in at `base` plays the service and
/// `dataFolder` is the user's data folder. Beyond the shared test settings,
/// the addresses the pages hand on (posters through the relay, the site
/// button) lead to the stand-in too.
inline vokarin::AppSettings standinSettings(const QString &dataFolder, const QString &base)
{
    vokarin::AppSettings s = vokarin::test::testSettings(base, dataFolder);
    s.webSite = base + QStringLiteral("/web/");
    s.corsRelay = base + QStringLiteral("/relay/");
    s.mirror4k = base + QStringLiteral("/4k");
    return s;
}

struct Services {
    Services(const QString &dataFolder, const QString &base)
        : host(dataFolder, secrets)
        , bridge(host.bridge)
        , app(standinSettings(dataFolder, base), host.parts())
        , controllers(app)
    {
    }

    /// Waits until no request to the service is on its way: what a page
    /// started may still be running when the test moves on, and the services
    /// must outlive it. Only requests already sent count (one that waits for
    /// a cache read has no reply yet): call it once the test has seen them go.
    [[nodiscard]] bool settle(int timeoutMs = 10000)
    {
        // A finished reply goes with the next turn of the event loop, once
        // its answer has been handed on (which may start the next request).
        return QTest::qWaitFor([this] { return app.network.findChildren<QNetworkReply *>().isEmpty(); },
                               timeoutMs);
    }

    NoSecrets secrets;
    vokarin::test::TestHost host;
    vokarin::test::FakeHostBridge &bridge;
    vokarin::AppServices app;
    vokarin::Controllers controllers;
};

} // namespace pagestest
