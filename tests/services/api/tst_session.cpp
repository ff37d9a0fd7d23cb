// The session step and the cookie store against the real stand-in service,
// with its request log and fault injection, and the real OS keychain.

#include "services/api/apiclient.h"
#include "services/api/cookiestore.h"
#include "services/api/keychainsecretstore.h"
#include "standinprocess.h"

#include <QCoro/QCoroTask>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using namespace vokarin;
using standintest::Standin;

namespace {
// Spins an event loop until the task ends and hands over its result, so a test body can stay
// sequential. Network replies and other tasks started earlier go on running meanwhile.
template<typename T> T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}
// Tasks without a result land here, since a plain function is preferred to a template that matches
// equally well.
void await(QCoro::Task<void> task)
{
    QCoro::waitFor(std::move(task));
}
} // namespace

class TestSession : public QObject {
    Q_OBJECT

    Standin m_standin;
    QTemporaryDir m_dir;
    QNetworkAccessManager m_network;
    // The process id in the name keeps runs side by side apart. Within one run the name stays the
    // same, so that a store made by restart() finds what the one before it wrote.
    KeychainSecretStore m_secrets{
        QStringLiteral("net.vokarin.papp.test-%1").arg(QCoreApplication::applicationPid())};
    std::unique_ptr<CookieStore> m_cookies;
    std::unique_ptr<ApiClient> m_api;

    QString indexPath() const { return m_dir.filePath(QStringLiteral("session.json")); }

    // A new client over the same keychain and index: a restart.
    void restart()
    {
        // The client goes before the store it was built on. The old store's writes are then waited
        // for, or the new store could load a state from before them. On the first call there is no
        // store yet, hence the null check.
        m_api.reset();
        if (m_cookies)
            await(m_cookies->flushed());
        m_cookies = std::make_unique<CookieStore>(indexPath(), m_secrets);
        // Loading has to end before a client exists that could ask the store for tokens.
        await(m_cookies->load());
        m_api = std::make_unique<ApiClient>(m_network, *m_cookies,
                                            QUrl(m_standin.base() + QStringLiteral("/api/")));
        m_api->setSiteBase(QUrl(m_standin.base() + QStringLiteral("/site/")));
    }

    // Paths of the requests the stand-in received, in order, without the base.
    QStringList received()
    {
        QStringList paths;
        // "/api/users/me" becomes "users/me", while a path under "/site/" stays as it is.
        for (const QJsonValue &e : m_standin.log())
            paths << e[QStringLiteral("path")].toString().remove(QStringLiteral("/api/"));
        return paths;
    }
    // Needs at least one logged request. One that carried no such header reads as an empty string.
    QString lastAuthorization() { return m_standin.log().last()[QStringLiteral("authorization")].toString(); }

    void fault(const QJsonObject &f) { m_standin.control("POST", QStringLiteral("faults"), f); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_standin.start(), qPrintable(m_standin.output()));
        QVERIFY(m_dir.isValid());
    }

    void init()
    {
        m_standin.reset();
        restart();
        // Cookies of the test before are still in the keychain and the index, so the fresh store
        // has just loaded them again.
        SessionCookies::clear(*m_cookies);
        await(m_cookies->flushed());
        QVERIFY2(m_cookies->isPersistent(), "the keychain is not available in this session");
        // Comes last, so that nothing the setup itself sent is counted as a request of the test.
        m_standin.control("DELETE", QStringLiteral("log"));
    }

    void cleanupTestCase()
    {
        // There is no store if initTestCase() failed, because init() then never ran. The flush
        // matters here: the process ends next, and entries not yet removed would stay in the
        // keychain.
        if (m_cookies) {
            SessionCookies::clear(*m_cookies);
            await(m_cookies->flushed());
        }
    }

    // Each row is one combination of the three cookies, with the requests it must lead to, in
    // order, and the token the last of them must carry.
    void states_data()
    {
        QTest::addColumn<bool>("hasAccess");
        QTest::addColumn<bool>("hasRefresh");
        QTest::addColumn<bool>("hasMarker");
        QTest::addColumn<QStringList>("expectedPaths");
        QTest::addColumn<QString>("bearer"); // "old", "new" or "" (none)
        QTest::addColumn<bool>("pairRenewed");

        QTest::newRow("signed out") << false << false << false << QStringList{"users/me"} << "" << false;
        QTest::newRow("fresh") << true << true << true << QStringList{"users/me"} << "old" << false;
        // The marker is there, so the pair is not due: only the access token is fetched and the
        // refresh token stays.
        QTest::newRow("access expired")
            << false << true << true << QStringList{"users/auth/access", "users/me"} << "new" << false;
        // A missing marker makes the pair due even though the access token is still there.
        QTest::newRow("pair due") << true << true << false << QStringList{"users/auth/refresh", "users/me"}
                                  << "new" << true;
        // Both calls with the refresh token read first: the access call then
        // meets a rotated token and fails, and the refresh call's token is used.
        QTest::newRow("refresh alone")
            << false << true << false << QStringList{"users/auth/refresh", "users/auth/access", "users/me"}
            << "new" << true;
        // With no refresh token there is nothing to renew with, so the access token goes out as it
        // is.
        QTest::newRow("marker without refresh")
            << true << false << true << QStringList{"users/me"} << "old" << false;
    }

    void states()
    {
        QFETCH(bool, hasAccess);
        QFETCH(bool, hasRefresh);
        QFETCH(bool, hasMarker);
        QFETCH(QStringList, expectedPaths);
        QFETCH(QString, bearer);
        QFETCH(bool, pairRenewed);

        const auto [access, refresh] = m_standin.loginDemo();
        if (hasAccess)
            m_cookies->set(SessionCookies::access, QString::fromLatin1(access), SessionCookies::accessMaxAge);
        if (hasRefresh)
            m_cookies->set(SessionCookies::refresh, QString::fromLatin1(refresh),
                           SessionCookies::refreshMaxAge);
        if (hasMarker)
            m_cookies->set(SessionCookies::refreshTime, QStringLiteral("1"),
                           SessionCookies::refreshTimeMaxAge);
        m_standin.control("DELETE", QStringLiteral("log"));

        const ApiResponse me = await(m_api->get(QStringLiteral("users/me")));
        QCOMPARE(received(), expectedPaths);

        // Every row ends with users/me, so the last logged header is the one that request was sent
        // with.
        const QString sent = lastAuthorization();
        const QString accessNow = m_cookies->value(SessionCookies::access);
        if (bearer.isEmpty()) {
            QCOMPARE(sent, QString());
            QCOMPARE(me.status, 401);
        } else if (bearer == QLatin1String("old")) {
            QCOMPARE(sent, QStringLiteral("Bearer ") + QString::fromLatin1(access));
            QCOMPARE(me.status, 200);
        } else {
            // The token must differ from the login's and be the very one now stored, so the
            // request used what the renewal saved.
            QVERIFY(accessNow != QString::fromLatin1(access));
            QCOMPARE(sent, QStringLiteral("Bearer ") + accessNow);
            QCOMPARE(me.status, 200);
            QCOMPARE(me.data[QStringLiteral("username")].toString(), QStringLiteral("demo"));
        }
        const QString refreshNow = m_cookies->value(SessionCookies::refresh);
        // A renewed pair means a rotated refresh token and a marker written anew. Otherwise both
        // must be as the row set them. Rows without a refresh token have nothing to compare and
        // skip both branches.
        if (pairRenewed) {
            QVERIFY(!refreshNow.isEmpty() && refreshNow != QString::fromLatin1(refresh));
            QVERIFY(!m_cookies->value(SessionCookies::refreshTime).isEmpty());
        } else if (hasRefresh) {
            QCOMPARE(refreshNow, QString::fromLatin1(refresh));
            QCOMPARE(m_cookies->value(SessionCookies::refreshTime).isEmpty(), !hasMarker);
        }
    }

    void failedTokenCallsChangeNothingAndStillSend_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::newRow("status 500") << QJsonObject{{"path", "/api/users/auth/refresh"}, {"status", 500}};
        QTest::newRow("dropped") << QJsonObject{{"path", "/api/users/auth/refresh"}, {"drop", true}};
        QTest::newRow("not JSON") << QJsonObject{{"path", "/api/users/auth/refresh"}, {"malformed", true}};
        // A success status with half a pair still counts as a failure: the "x" must not replace
        // the stored access token.
        QTest::newRow("201 without refreshToken") << QJsonObject{{"path", "/api/users/auth/refresh"},
                                                                 {"status", 201},
                                                                 {"body", QJsonObject{{"accessToken", "x"}}}};
    }

    // No marker is set, so the pair is due and the faulty call is made first. The request must
    // then go out with the old token, and with the marker still absent the pair stays due.
    void failedTokenCallsChangeNothingAndStillSend()
    {
        QFETCH(QJsonObject, fault);
        const auto [access, refresh] = m_standin.loginDemo();
        m_cookies->set(SessionCookies::access, QString::fromLatin1(access), SessionCookies::accessMaxAge);
        m_cookies->set(SessionCookies::refresh, QString::fromLatin1(refresh), SessionCookies::refreshMaxAge);
        // The fetched column hides the method of the same name, hence the explicit this.
        this->fault(fault);
        m_standin.control("DELETE", QStringLiteral("log"));

        const ApiResponse me = await(m_api->get(QStringLiteral("users/me")));
        // Qt may send a dropped request once more on a fresh connection.
        QStringList paths = received();
        // Keeps the first of equal paths, so refresh, refresh, me compares as refresh, me.
        paths.removeDuplicates();
        QCOMPARE(paths, (QStringList{"users/auth/refresh", "users/me"}));
        QCOMPARE(lastAuthorization(), QStringLiteral("Bearer ") + QString::fromLatin1(access));
        QCOMPARE(me.status, 200);
        QCOMPARE(m_cookies->value(SessionCookies::access), QString::fromLatin1(access));
        QCOMPARE(m_cookies->value(SessionCookies::refresh), QString::fromLatin1(refresh));
        QVERIFY(m_cookies->value(SessionCookies::refreshTime).isEmpty());
    }

    void requestsStartedTogetherShareOneRenewal()
    {
        const auto [access, refresh] = m_standin.loginDemo();
        m_cookies->set(SessionCookies::refresh, QString::fromLatin1(refresh), SessionCookies::refreshMaxAge);
        m_cookies->set(SessionCookies::refreshTime, QStringLiteral("1"), SessionCookies::refreshTimeMaxAge);
        m_standin.control("DELETE", QStringLiteral("log"));

        // Both are started before either is awaited, so both find the access token missing.
        // Awaiting the first before starting the second would leave a stored token for the second,
        // and a count of one would prove nothing.
        auto a = m_api->get(QStringLiteral("users/me"));
        auto b = m_api->get(QStringLiteral("episodes/saves/recently"));
        const ApiResponse ra = await(std::move(a));
        const ApiResponse rb = await(std::move(b));
        QCOMPARE(ra.status, 200);
        QCOMPARE(rb.status, 200);
        QCOMPARE(received().count(QStringLiteral("users/auth/access")), 1);
    }

    void siteRequestsCarryTheBearerAndErrorsCarryTheStatus()
    {
        const auto [access, refresh] = m_standin.loginDemo();
        SessionCookies::writePair(*m_cookies, QString::fromLatin1(access), QString::fromLatin1(refresh));
        m_standin.control("DELETE", QStringLiteral("log"));
        m_api->reportError(QStringLiteral("v3_get_sources;"),
                           {QStringLiteral("kodik"), QStringLiteral("Network Error")});
        // reportError() gives nothing to await, so the log is polled until the report arrives.
        QTRY_VERIFY_WITH_TIMEOUT(!m_standin.log(QStringLiteral("reports/catch")).isEmpty(), 5000);
        const QJsonObject report = m_standin.log(QStringLiteral("reports/catch")).last().toObject();
        QCOMPARE(report[QStringLiteral("path")].toString(), QStringLiteral("/site/reports/catch/"));
        QCOMPARE(report[QStringLiteral("authorization")].toString(),
                 QStringLiteral("Bearer ") + QString::fromLatin1(access));
        // Compared as parsed JSON, so the order of the keys does not matter. The two details
        // arrive joined by "; ".
        QCOMPARE(QJsonDocument::fromJson(report[QStringLiteral("body")].toString().toUtf8()).object(),
                 (QJsonObject{{"classification", "v3_get_sources;"}, {"error", "kodik; Network Error"}}));

        fault({{"path", "/api/users/me"}, {"status", 403}});
        const ApiResponse denied = await(m_api->get(QStringLiteral("users/me")));
        QVERIFY(!denied.ok());
        QCOMPARE(denied.status, 403);
    }

    // A server that stops answering fails the request once it has been
    // silent for the time limit, as any other network failure; one that
    // answers in time is not cut short.
    void stalledRequestsFail()
    {
        m_api->setTimeLimit(400);
        fault({{"path", "/api/anime/ids"}, {"delayMs", 8000}});
        QElapsedTimer clock;
        clock.start();
        const ApiResponse stalled = await(m_api->get(QStringLiteral("anime/ids?ids=4000")));
        // The bound lies well above the 400 ms limit and well below the 8000 ms delay, so only the
        // time limit can have ended the request this early.
        QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!stalled.ok());
        // No HTTP answer came, so there is no status to report and the error text tells the cause.
        QCOMPARE(stalled.status, 0);
        QCOMPARE(stalled.error, QStringLiteral("timeout of 400ms exceeded"));

        // 150 ms is within the 400 ms limit still in force.
        fault({{"path", "/api/i"}, {"delayMs", 150}});
        const ApiResponse slow = await(m_api->get(QStringLiteral("i")));
        QCOMPARE(slow.error, QString());
        m_api->setTimeLimit(ApiClient::defaultTimeLimitMs);
    }

    void cookiesSurviveARestartAndExpire()
    {
        SessionCookies::writePair(*m_cookies, QStringLiteral("A1"), QStringLiteral("R1"));
        // Lives for one second, so it runs out while the test is watching.
        m_cookies->set(QStringLiteral("short"), QStringLiteral("S"), 1);
        await(m_cookies->flushed());
        restart();
        QCOMPARE(m_cookies->value(SessionCookies::access), QStringLiteral("A1"));
        QCOMPARE(m_cookies->value(SessionCookies::refresh), QStringLiteral("R1"));
        QTRY_VERIFY_WITH_TIMEOUT(m_cookies->value(QStringLiteral("short")).isEmpty(), 3000);
        // An expired cookie must not come back from the disk or the keychain either.
        restart();
        QVERIFY(m_cookies->value(QStringLiteral("short")).isEmpty());

        SessionCookies::clear(*m_cookies);
        await(m_cookies->flushed());
        restart();
        QVERIFY(m_cookies->value(SessionCookies::refresh).isEmpty());
    }

    void noTokenInAnyFile()
    {
        const auto [access, refresh] = m_standin.loginDemo();
        SessionCookies::writePair(*m_cookies, QString::fromLatin1(access), QString::fromLatin1(refresh));
        await(m_cookies->flushed());
        QDirIterator it(m_dir.path(), QDir::Files, QDirIterator::Subdirectories);
        // Without a file to look at, the loop would pass having checked nothing.
        QVERIFY(it.hasNext());
        while (it.hasNext()) {
            QFile f(it.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            QVERIFY2(!bytes.contains(access) && !bytes.contains(refresh), qPrintable(f.fileName()));
        }
    }
};

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
