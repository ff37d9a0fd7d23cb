// The services go while work is still under way, as at the end of a run:
// every coroutine waiting on that work resumes before they are gone (one
// that never resumes is never freed) and sees the work failed or done.

#include "apptestharness.h"
#include "platform/bridgesocket.h"
#include "services/api/apiclient.h"
#include "services/cache/cachefiles.h"
#include "services/cache/localcache.h"
#include "silentservice.h"

#include <QTest>
#include <QThread>

#include <memory>
#include <optional>

namespace {

// Waits for `work` and notes how it ended; runs on after its caller returns.
QCoro::Task<void> note(QCoro::Task<vokarin::ApiResponse> work, std::optional<QString> &ended)
{
    const vokarin::ApiResponse response = co_await std::move(work);
    ended = response.ok() ? QStringLiteral("answered") : QStringLiteral("failed");
}

QCoro::Task<void> note(QCoro::Task<std::optional<QJsonValue>> work, std::optional<QString> &ended)
{
    const std::optional<QJsonValue> value = co_await std::move(work);
    ended = value ? QStringLiteral("read") : QStringLiteral("failed");
}

} // namespace

// The services as the program builds them, gone when `services` is reset:
// nothing between the work and their end runs the event loop.
struct Run {
    explicit Run(const QString &serviceBase)
        : host(folder.path(), secrets)
        , services(std::make_unique<vokarin::AppServices>(
              vokarin::test::testSettings(serviceBase, folder.filePath(QStringLiteral("data"))),
              host.parts()))
    {
        QCoro::waitFor(services->cookies.ready());
    }

    QTemporaryDir folder;
    vokarin::KeychainSecretStore secrets{QStringLiteral("vokarin-test-shutdown")};
    vokarin::test::TestHost host;
    std::unique_ptr<vokarin::AppServices> services;
};

class TestServicesShutdown : public QObject {
    Q_OBJECT

    // Takes connections and never answers: requests stay under way.
    vokarin::test::SilentService m_service;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_service.start()); }

    void waitingWorkEnds_data()
    {
        QTest::addColumn<QString>("work");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("a request the service never answers") << "request"
                                                             << "failed";
        QTest::newRow("a cache file being read") << "cache read"
                                                 << "read";
    }
    void waitingWorkEnds()
    {
        QFETCH(QString, work);
        QFETCH(QString, outcome);

        Run run(m_service.base());
        vokarin::AppServices &services = *run.services;
        std::optional<QString> ended;
        if (work == QLatin1String("request")) {
            note(services.api.get(QStringLiteral("anime/1")), ended);
            QTest::qWait(300);
        } else {
            const QString name = QStringLiteral("stored.json");
            QCoro::waitFor(services.cache.writeCacheFile(name, QJsonObject{{"a", 1}}));
            // The file's worker is busy: the read waits its turn.
            (void)services.files.run(name, [](const vokarin::CacheFile &) {
                QThread::msleep(300);
                return 0;
            });
            note(services.cache.readCacheFile(name), ended);
        }
        QVERIFY2(!ended, "the work ended before the services went");

        run.services.reset();
        QCOMPARE(ended, std::optional<QString>(outcome));
    }

    void eventsChannelBeingOpenedStops()
    {
        Run run(m_service.base());
        vokarin::EventsSocket &events = run.services->events;
        events.start();
        QTRY_COMPARE(events.findChildren<vokarin::BridgeSocket *>().size(), 1);
        QTest::qWait(300);

        // The open resumes with an error, gives its socket up and tries no
        // other: the channel stays closed.
        events.stop();
        QTRY_VERIFY(events.findChildren<vokarin::BridgeSocket *>().isEmpty());
        QTest::qWait(vokarin::EventsSocket::reconnectDelayMs + 500);
        QVERIFY(events.findChildren<vokarin::BridgeSocket *>().isEmpty());
        QVERIFY(!events.current());
    }
};

QTEST_MAIN(TestServicesShutdown)
#include "tst_servicesshutdown.moc"
