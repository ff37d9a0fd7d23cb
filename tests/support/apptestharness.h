#pragma once

// The client as the program composes it, over a test's own service: every
// service built once by AppServices, the real main window from Application,
// and a host that records what the interface asked of it instead of touching
// the desktop.

#include "app/application.h"
#include "app/services.h"
#include "fakehostbridge.h"
#include "services/api/keychainsecretstore.h"
#include "services/presence/discordrpc.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QEvent>
#include <QQuickWindow>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace vokarin::test {

/// Every address of the service at `serviceBase` ("http://127.0.0.1:port"),
/// the data (session index, cache files, pictures) in `dataFolder`. The web
/// site, relay and mirror keep the build's addresses: the interface only
/// hands them on. No update manifest is named, so the window's update check
/// ends at once (with its warning) unless a test offers one.
[[nodiscard]] inline AppSettings testSettings(const QString &serviceBase, const QString &dataFolder)
{
    AppSettings s = AppSettings::fromBuild();
    s.dataFolder = dataFolder;
    s.pictureCache = dataFolder + QStringLiteral("/pictures");
    s.apiBase = QUrl(serviceBase + QStringLiteral("/api/"));
    s.siteBase = QUrl(serviceBase + QStringLiteral("/site/"));
    s.mediaBase = QUrl(serviceBase + QStringLiteral("/"));
    QUrl events(serviceBase + QStringLiteral("/api/events/ws/connect"));
    events.setScheme(events.scheme() == QLatin1String("https") ? QStringLiteral("wss")
                                                               : QStringLiteral("ws"));
    s.eventsSocket = events;
    s.updates = {};
    return s;
}

/// The host's side of a test: window operations recorded, preferences in an
/// ini file of the test's folder, a Discord client that is never connected.
struct TestHost {
    TestHost(const QString &folder, SecretStore &secretStore)
        : secrets(secretStore)
        , preferences(folder + QStringLiteral("/preferences.ini"), QSettings::IniFormat)
    {
    }

    [[nodiscard]] HostParts parts(std::optional<HandOver> handOver = std::nullopt)
    {
        return {bridge, secrets, preferences, discord, std::move(handOver)};
    }

    FakeHostBridge bridge;
    SecretStore &secrets;
    QSettings preferences;
    DiscordRPC discord;
};

/// A screen's work goes on after the screen: a cache file read or a Discord
/// update that ends while the services are torn down leaves its resumption
/// queued on the UI thread. The program tears its services down only after
/// its event loop has ended; a test does it between cases, and the next
/// case's event loop would resume that work against destroyed services.
/// Declared before the services and the host, it is destroyed after them and
/// takes those queued resumptions with it.
struct DropStaleResumptions {
    DropStaleResumptions() = default;
    DropStaleResumptions(const DropStaleResumptions &) = delete;
    DropStaleResumptions &operator=(const DropStaleResumptions &) = delete;
    ~DropStaleResumptions() { QCoreApplication::removePostedEvents(nullptr, QEvent::FutureCallOut); }
};

/// One run of the client in a fresh data folder. `services()` builds the
/// services (the last session restored before it returns); a test may then
/// prepare the store before `open()` shows the main window and runs the
/// start-up sequence, as the program does.
class AppHarness {
public:
    /// `keychain` names the keychain service the session's values go to.
    AppHarness(const QString &serviceBase, const QString &keychain)
        : m_secrets(keychain)
        , host(m_folder.path(), m_secrets)
        , settings(testSettings(serviceBase, m_folder.filePath(QStringLiteral("data"))))
    {
    }

    ~AppHarness()
    {
        // The window and its screens go before the services they use.
        m_application.reset();
        StoreSingleton::setInstance(nullptr);
        if (m_services)
            QCoro::waitFor(m_services->cookies.flushed());
        m_services.reset();
    }

    AppHarness(const AppHarness &) = delete;
    AppHarness &operator=(const AppHarness &) = delete;

    /// Builds the services on first use.
    AppServices &services()
    {
        if (!m_services) {
            m_services = std::make_unique<AppServices>(settings, host.parts(std::move(handOver)));
            QCoro::waitFor(m_services->cookies.ready());
        }
        return *m_services;
    }

    /// Loads Main.qml, starts the interface and waits until the window is on
    /// screen. Empty on success, otherwise what went wrong. `loaded` sees the
    /// window before its first frame and before the start-up sequence.
    [[nodiscard]] QString open(const std::function<void(QQuickWindow &)> &loaded = {})
    {
        m_application = std::make_unique<Application>(services());
        const QString errors = m_application->load();
        if (!m_application->window())
            return errors;
        if (loaded)
            loaded(*m_application->window());
        m_application->start();
        if (!QTest::qWaitForWindowExposed(m_application->window()))
            return QStringLiteral("the main window was not exposed");
        return {};
    }

    [[nodiscard]] QQuickWindow *window() const { return m_application ? m_application->window() : nullptr; }

private:
    DropStaleResumptions m_dropStale;
    QTemporaryDir m_folder;
    KeychainSecretStore m_secrets;

public:
    TestHost host;
    /// Changes take effect when the services are built.
    AppSettings settings;
    /// The updater's hand-over; none: the program's own.
    std::optional<HandOver> handOver;

private:
    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<Application> m_application;
};

} // namespace vokarin::test
