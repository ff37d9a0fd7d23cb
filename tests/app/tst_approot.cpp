// The application root's start-up, deep links and events socket, against the
// real stand-in service, with real cache files and the real OS keychain.

#include "app/approotcontroller.h"
#include "apptestharness.h"
#include "services/api/apiclient.h"
#include "services/api/keychainsecretstore.h"
#include "services/events/eventssocket.h"
#include "standinprocess.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace vokarin;
using standintest::Standin;

namespace {
// Runs a nested event loop until `task` finishes, so timers, sockets and queued signals of the
// running root go on being served during the wait.
void await(QCoro::Task<void> task)
{
    QCoro::waitFor(std::move(task));
}
// The keychain of a slow machine at start: every read answers late.
class SlowSecrets final : public SecretStore {
public:
    // Also the yardstick of slowKeychain(), which gives the cached user half of it, 500 ms, to
    // appear. A shorter delay tightens that deadline too.
    static constexpr std::chrono::milliseconds delay{1000};
    explicit SlowSecrets(SecretStore &inner)
        : m_inner(inner)
    {
    }
    // `key` is taken by value so that the coroutine's frame owns it across both suspensions.
    QCoro::Task<ReadResult> read(QString key) override
    {
        // Read at once, answered late: what the keychain held when asked.
        const ReadResult result = co_await m_inner.read(key);
        // The sleep follows the read, so a removal made during it does not alter `result`: a
        // caller that signs out meanwhile is still handed the old session.
        co_await QCoro::sleepFor(delay);
        co_return result;
    }
    // Writes and removals go straight to the inner store; only reads are slowed.
    QCoro::Task<bool> write(QString key, QString value) override { return m_inner.write(key, value); }
    QCoro::Task<bool> remove(QString key) override { return m_inner.remove(key); }

private:
    SecretStore &m_inner;
};
} // namespace

// One run of the interface's root: every service a start builds, over a data
// folder and keychain that outlive it (so a second instance is a restart).
struct Root {
    // Members are built in the order they are declared, whatever this list says: `services` needs
    // the host's parts and `root` needs both. Destruction runs in reverse, so the controller goes
    // before the services it refers to.
    Root(const QString &dataFolder, SecretStore &secrets, const QString &base)
        : host(dataFolder, secrets)
        , services(test::testSettings(base, dataFolder), host.parts())
        , root(services.store, services.cookies, services.currentUser, host.bridge, services.events)
    {
    }

    // Declared first, so it is in place before the services are built and goes only after they are
    // destroyed.
    test::DropStaleResumptions dropStale;
    test::TestHost host; // its Discord client is never connected: no presence here
    AppServices services;
    AppRootController root;
    // The parts the tests look at.
    test::FakeHostBridge &bridge = host.bridge;
    // These references point into this Root. Anything taken through them dangles once startRoot()
    // has replaced it.
    Store &store = services.store;
    CookieStore &cookies = services.cookies;
    EventsSocket &events = services.events;
};

class TestAppRoot : public QObject {
    Q_OBJECT

    Standin m_standin;
    std::unique_ptr<QTemporaryDir> m_data;
    // The process id keeps the entries of test runs going on side by side apart. Within one run
    // the name stays the same, which is what lets a restarted root find the session again.
    KeychainSecretStore m_secrets{
        QStringLiteral("net.vokarin.papp.test-root-%1").arg(QCoreApplication::applicationPid())};
    // Wraps the same store, so a slow start reads what an earlier, fast root wrote. It holds a
    // reference to `m_secrets` and so has to be declared after it.
    SlowSecrets m_slowSecrets{m_secrets};
    std::unique_ptr<Root> m_root;

    // Starts the application, or restarts it when a root exists, over the same data folder. Null
    // `secrets` means the undelayed keychain. Tests poll for the outcome of the start afterwards.
    void startRoot(SecretStore *secrets = nullptr)
    {
        // Cookie writes still under way must be finished before their store is destroyed, or the
        // next root could miss the session.
        if (m_root)
            await(m_root->cookies.flushed());
        // Without this, make_unique would build the new root while the old one was still alive,
        // and two instances would share the folder and keychain.
        m_root.reset();
        m_root = std::make_unique<Root>(m_data->path(), secrets ? *secrets : m_secrets, m_standin.base());
        m_root->root.start();
    }

    QStringList received(const QString &filter = {})
    {
        QStringList paths;
        for (const QJsonValue &e : m_standin.log(filter))
            paths << e[QStringLiteral("path")].toString();
        return paths;
    }

    QString cachedUserPath() const { return m_data->path() + QStringLiteral("/cache/userinfo.json"); }

    // Call it before startRoot(), which is to find the file. A QVERIFY that fails here returns
    // from this helper only: the failure is recorded, but the calling test goes on. The file is
    // closed, and so written out, when `cached` goes out of scope.
    void writeCachedUser(const QByteArray &json)
    {
        QVERIFY(QDir().mkpath(m_data->path() + QStringLiteral("/cache")));
        QFile cached(cachedUserPath());
        QVERIFY(cached.open(QIODevice::WriteOnly));
        cached.write(json);
    }

    void signInDemo()
    {
        const auto [access, refresh] = m_standin.loginDemo();
        SessionCookies::writePair(m_root->cookies, QString::fromLatin1(access), QString::fromLatin1(refresh));
        // slowKeychain() removes the stored secret right after this, so it has to have been
        // written by now.
        await(m_root->cookies.flushed());
    }

private Q_SLOTS:
    // If this fails, Qt Test runs none of the tests.
    void initTestCase() { QVERIFY2(m_standin.start(), qPrintable(m_standin.output())); }

    void init()
    {
        m_standin.reset();
        m_data = std::make_unique<QTemporaryDir>();
        startRoot();
        // The keychain entries are shared by all the tests of a run, unlike the folder, so a
        // session left there is cleared before the test begins.
        SessionCookies::clear(m_root->cookies);
        await(m_root->cookies.flushed());
        // Emptied last, so that what the start above sent does not count as the test's own
        // requests.
        m_standin.control("DELETE", QStringLiteral("log"));
    }

    // Runs after a failed test as well, so that its session does not stay in the keychain. The
    // root is null if init() stopped before making one.
    void cleanup()
    {
        if (m_root) {
            SessionCookies::clear(m_root->cookies);
            await(m_root->cookies.flushed());
        }
        m_root.reset();
    }

    void withoutSessionNothingIsRequested()
    {
        startRoot();
        // A request that should not happen can only be ruled out by giving it time to happen.
        QTest::qWait(300);
        QVERIFY(m_root->store.userInfo().isNull());
        QCOMPARE(received(), QStringList());
        QVERIFY(!m_root->events.started());
    }

    // An index that lists no session settles the start in the event that
    // reads it, so that the login screen is made before the window draws its
    // first frame; an event later, the window drew empty first.
    void withoutSessionTheStartSettlesAsTheIndexIsRead()
    {
        startRoot();
        // Empty until the signal arrives, which tells "never emitted" apart from "emitted while
        // still restoring".
        std::optional<bool> restoringWhenRead;
        // Connected only after startRoot() has returned, so the test relies on the index being
        // announced from the event loop and not from within start(). The state is sampled during
        // the signal itself; by the time the polling below notices, a later event could have
        // settled it.
        connect(&m_root->cookies, &CookieStore::indexLoaded, this,
                [this, &restoringWhenRead] { restoringWhenRead = m_root->root.restoring(); });
        QTRY_VERIFY(m_root->cookies.isReady());
        QVERIFY(restoringWhenRead.has_value());
        QVERIFY(!*restoringWhenRead);
        QVERIFY(m_root->store.userInfo().isNull());
    }

    void sessionWithCacheShowsUserAtOnceAndOpensSocketBeforeMe()
    {
        signInDemo();
        writeCachedUser(R"({"id": "cached-id", "username": "cached", "level": 3})");
        // Holds the answer back for 1500 ms, which leaves time to see the cached user and the open
        // socket before "demo" replaces it.
        m_standin.control("POST", QStringLiteral("faults"), {{"path", "/api/users/me"}, {"delayMs", 1500}});

        startRoot();
        QTRY_COMPARE_WITH_TIMEOUT(m_root->store.userInfo()[QStringLiteral("username")].toString(),
                                  QStringLiteral("cached"), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(m_root->events.current() != nullptr, 3000);
        // Still the cached name with the socket already open: the connection did not wait for
        // "users/me".
        QCOMPARE(m_root->store.userInfo()[QStringLiteral("username")].toString(), QStringLiteral("cached"));
        // Then "users/me" answers, replaces the user and rewrites the file.
        QTRY_COMPARE_WITH_TIMEOUT(m_root->store.userInfo()[QStringLiteral("username")].toString(),
                                  QStringLiteral("demo"), 5000);
        // A file that cannot be opened reads as empty, so the polling below tries again instead of
        // failing.
        const auto cachedBytes = [this] {
            QFile file(cachedUserPath());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QTRY_VERIFY_WITH_TIMEOUT(cachedBytes().contains("\"demo\""), 5000);
        QVERIFY(m_root->store.internetInfo().isObject());
        // "i" goes without the bearer token.
        const QJsonArray info = m_standin.log(QStringLiteral("/api/i"));
        QVERIFY(!info.isEmpty());
        QCOMPARE(info.last()[QStringLiteral("authorization")].toString(), QString());
    }

    // The session's index is read long before the keychain answers: a
    // session it lists shows the cached user at once; the values decide.
    void slowKeychain_data()
    {
        // slowKeychain() looks at `signOutMeanwhile` first; `secretKept` picks the expected
        // outcome only in rows where that is false.
        QTest::addColumn<bool>("secretKept");
        QTest::addColumn<bool>("signOutMeanwhile");
        QTest::newRow("session in the keychain") << true << false;
        QTest::newRow("session gone from the keychain") << false << false;
        QTest::newRow("signed out before the keychain answers") << true << true;
    }

    void slowKeychain()
    {
        QFETCH(bool, secretKept);
        QFETCH(bool, signOutMeanwhile);
        signInDemo();
        writeCachedUser(R"({"id": "cached-id", "username": "cached"})");
        // Removes the secret behind the cookie store's back, so the index in the data folder still
        // lists a session that the keychain no longer has.
        if (!secretKept)
            QVERIFY(QCoro::waitFor(m_secrets.remove(CookieStore::secretKey)));
        m_standin.control("DELETE", QStringLiteral("log"));

        startRoot(&m_slowSecrets);
        // The keychain cannot answer before 1000 ms, so a user seen within 500 ms can only have
        // come from the cache.
        QTRY_COMPARE_WITH_TIMEOUT(m_root->store.userInfo()[QStringLiteral("username")].toString(),
                                  QStringLiteral("cached"), SlowSecrets::delay.count() / 2);
        QVERIFY(!m_root->root.restoring());
        // Nothing goes out before the keychain's answer: the socket signs in
        // with the session's token.
        QVERIFY(!m_root->cookies.isReady());
        QVERIFY(!m_root->events.started());
        QCOMPARE(received(), QStringList());

        if (signOutMeanwhile) {
            // As the side navigation signs out: the stored session must not
            // come back with the keychain's answer.
            SessionCookies::clear(m_root->cookies);
            m_root->store.setUserInfo(QJsonValue(QJsonValue::Null));
            // From here the late answer with the old session has been taken in; the wait after it
            // gives a wrongly revived session time to show.
            await(m_root->cookies.ready());
            QTest::qWait(300);
            QVERIFY(m_root->store.userInfo().isNull());
            QVERIFY(m_root->cookies.value(SessionCookies::refresh).isEmpty());
            QCOMPARE(received(), QStringList());
        } else if (secretKept) {
            QTRY_COMPARE_WITH_TIMEOUT(m_root->store.userInfo()[QStringLiteral("username")].toString(),
                                      QStringLiteral("demo"), 5000);
            QVERIFY(m_root->events.started());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(m_root->store.userInfo().isNull(), 5000);
            QTest::qWait(300);
            QCOMPARE(received(), QStringList());
            QVERIFY(!m_root->events.started());
        }
    }

    void revokedSessionSignsOut()
    {
        signInDemo();
        m_standin.control("POST", QStringLiteral("sessions/revoke"), {{"username", "demo"}});
        startRoot();
        // Exactly one request: a refused session must not be tried over and over. Compare
        // noNetworkKeepsTheCachedUser(), where a request that gets no answer leaves the session in
        // place.
        QTRY_VERIFY_WITH_TIMEOUT(received(QStringLiteral("users/me")).size() == 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(m_root->cookies.value(SessionCookies::refresh).isEmpty(), 5000);
        QVERIFY(m_root->store.userInfo().isNull());
    }

    void noNetworkKeepsTheCachedUser()
    {
        signInDemo();
        writeCachedUser(R"({"id": "cached-id", "username": "cached"})");
        m_standin.control("POST", QStringLiteral("faults"), {{"pathPrefix", "/api/"}, {"drop", true}});
        startRoot();
        // At least one, since a dropped request may be repeated.
        QTRY_VERIFY_WITH_TIMEOUT(received(QStringLiteral("users/me")).size() >= 1, 5000);
        QTest::qWait(300);
        QCOMPARE(m_root->store.userInfo()[QStringLiteral("username")].toString(), QStringLiteral("cached"));
        QVERIFY(!m_root->cookies.value(SessionCookies::refresh).isEmpty());
        m_standin.control("DELETE", QStringLiteral("faults"));
    }

    void deepLinks_data()
    {
        QTest::addColumn<QStringList>("payload");
        QTest::addColumn<QString>("page");      // page switched to, empty: none
        QTest::addColumn<QJsonObject>("props"); // page parameters set
        QTest::addColumn<bool>("signsIn");

        // The id has to arrive as a number: the string "42" would not equal the 42 expected here.
        QTest::newRow("anime") << QStringList{"vezo://anime?id=42"} << "anime" << QJsonObject{{"id", 42}}
                               << false;
        QTest::newRow("anime without id")
            << QStringList{"vezo://anime"} << "anime" << QJsonObject{{"id", 0}} << false;
        QTest::newRow("profile") << QStringList{"vezo://profile?username=kira"} << "profile"
                                 << QJsonObject{{"username", "kira"}} << false;
        // The name contains "auth", yet the link must neither sign anyone in nor open a page.
        QTest::newRow("profile of a user named like auth")
            << QStringList{"vezo://profile?username=authorx"} << "" << QJsonObject{} << false;
        QTest::newRow("auth with both tokens")
            << QStringList{"vezo://auth?access=%1&refresh=%2"} << "" << QJsonObject{} << true;
        QTest::newRow("auth with one token")
            << QStringList{"vezo://auth?access=%1"} << "" << QJsonObject{} << false;
        QTest::newRow("empty list") << QStringList{} << "" << QJsonObject{} << false;
        QTest::newRow("not a url") << QStringList{"::::"} << "" << QJsonObject{} << false;
    }

    void deepLinks()
    {
        QFETCH(QStringList, payload);
        QFETCH(QString, page);
        QFETCH(QJsonObject, props);
        QFETCH(bool, signsIn);
        const auto [access, refresh] = m_standin.loginDemo();
        // `%2` is looked for first because a link with both tokens contains `%1` as well. The
        // two-argument arg() fills both in one pass, so nothing inside a token is taken for a
        // placeholder.
        for (QString &p : payload)
            p = p.contains(QLatin1String("%2"))
                    ? p.arg(QString::fromLatin1(access), QString::fromLatin1(refresh))
                : p.contains(QLatin1String("%1")) ? p.arg(QString::fromLatin1(access))
                                                  : p;
        m_standin.control("DELETE", QStringLiteral("log"));

        // The page checks follow with no event loop in between, so the link has to be handled
        // within this emission.
        Q_EMIT m_root->bridge.deepLink(payload);
        if (!page.isEmpty()) {
            QCOMPARE(m_root->store.currentPageLoading(), page);
            QCOMPARE(m_root->store.pageProps().toObject(), props);
        } else {
            QCOMPARE(m_root->store.currentPage(), QStringLiteral("index"));
        }
        if (signsIn) {
            QTRY_COMPARE_WITH_TIMEOUT(m_root->store.userInfo()[QStringLiteral("username")].toString(),
                                      QStringLiteral("demo"), 5000);
            QCOMPARE(m_root->cookies.value(SessionCookies::refresh), QString::fromLatin1(refresh));
            QVERIFY(!m_root->cookies.value(SessionCookies::refreshTime).isEmpty());
        } else {
            QTest::qWait(200);
            QVERIFY(m_root->store.userInfo().isNull());
            QVERIFY(m_root->cookies.value(SessionCookies::refresh).isEmpty());
        }
    }

    void socketReconnectsEvery3sUntilItGetsThrough()
    {
        signInDemo();
        // The first two connection attempts are refused with 503 and the third gets through, hence
        // the three requests counted below.
        m_standin.control("POST", QStringLiteral("faults"),
                          {{"path", "/api/events/ws/connect"}, {"status", 503}, {"times", 2}});
        QElapsedTimer clock;
        clock.start();
        // Setting a user is what makes the socket connect here, without a restart. The clock
        // already runs, so it covers both waits: at least 2 × 3000 = 6000 ms, within the 12000
        // allowed.
        m_root->store.setUserInfo(QJsonObject{{"id", "x"}, {"username", "demo"}});
        QTRY_VERIFY_WITH_TIMEOUT(m_root->events.current() != nullptr, 12000);
        // Two refusals, each followed by a 3000 ms wait.
        QVERIFY2(clock.elapsed() >= 2 * EventsSocket::reconnectDelayMs,
                 qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(received(QStringLiteral("events/ws/connect")).size(), 3);
        const QJsonArray connects = m_standin.log(QStringLiteral("events/ws/connect"));
        QCOMPARE(connects.last()[QStringLiteral("authorization")].toString(),
                 QStringLiteral("Bearer ") + m_root->cookies.value(SessionCookies::access));

        // A dropped connection is a broken one: it comes back 3000 ms later.
        BridgeSocket *first = m_root->events.current();
        m_standin.control("POST", QStringLiteral("events/close"), {{"orderly", false}});
        // current() may be null between the two connections, so both conditions are needed.
        // `first` is only compared, never dereferenced, as its socket may be gone.
        QTRY_VERIFY_WITH_TIMEOUT(m_root->events.current() && m_root->events.current() != first, 8000);

        // An orderly close stays closed.
        QSignalSpy changes(&m_root->events, &EventsSocket::currentChanged);
        m_standin.control("POST", QStringLiteral("events/close"), {{"code", 1000}});
        // 4000 ms, a second longer than a reconnection would wait.
        QTest::qWait(EventsSocket::reconnectDelayMs + 1000);
        // No change at all: the orderly close itself must not emit currentChanged either.
        QCOMPARE(changes.count(), 0);
    }
};

// Runs the tests under a QCoreApplication: there is an event loop, but no display is needed.
QTEST_GUILESS_MAIN(TestAppRoot)
#include "tst_approot.moc"
