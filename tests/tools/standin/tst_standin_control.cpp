// Contract of the control API: fault injection per route (status, delay,
// dropped connection, malformed body), the request log, reset, and the
// answers to unknown paths and methods.
#include "standinprocess.h"

#include <QtTest>

using namespace standintest;

class TestStandinControl : public QObject {
    Q_OBJECT
    Standin s;

private slots:
    void initTestCase() { QVERIFY2(s.start(), qPrintable(s.output())); }
    void init() { s.reset(); }

    void injectedStatus()
    {
        // Creating a fault returns it with its id, which is needed below to delete just this one.
        const QJsonObject fault =
            s.control("POST", "faults", {{"path", "/api/anime/ids"}, {"status", 500}}).object();
        QVERIFY(fault.value("id").toInt() > 0);
        const Reply r = s.get("/api/anime/ids?ids=4000");
        QCOMPARE(r.status, 500);
        // The injected error also has a JSON body that repeats the status.
        QCOMPARE(r.object().value("statusCode").toInt(), 500);
        QCOMPARE(s.get("/api/anime/search?keyword=a").status, 200); // other routes untouched
        s.control("DELETE", "faults/" + QString::number(fault.value("id").toInt()));
        QCOMPARE(s.get("/api/anime/ids?ids=4000").status, 200);
    }

    void faultsCountAndFilterByMethod()
    {
        // The fault is spent after two hits: the first two logins get 403 and the third reaches
        // the real route, which answers 201.
        s.control("POST", "faults",
                  {{"method", "POST"}, {"path", "/api/app2/auth/login"}, {"status", 403}, {"times", 2}});
        const QJsonObject body{{"username", "demo"}, {"password", "vokarin-demo"}};
        QCOMPARE(s.postJson("/api/app2/auth/login", body).status, 403);
        QCOMPARE(s.postJson("/api/app2/auth/login", body).status, 403);
        QCOMPARE(s.postJson("/api/app2/auth/login", body).status, 201);
        const QJsonArray faults = s.control("GET", "faults").array();
        // The spent fault stays listed, and the third login did not raise its count.
        QCOMPARE(faults[0].toObject().value("hits").toInt(), 2);

        // The path of the next request matches this prefix but its method is GET, so the fault
        // must not apply.
        s.control("POST", "faults", {{"method", "PUT"}, {"pathPrefix", "/api/anime/"}, {"status", 418}});
        QCOMPARE(s.get("/api/anime/ids?ids=4000").status, 200);
        // After C++ escaping the pattern holds \d+, which matches the 4000 in the request below.
        s.control("POST", "faults", {{"pathRegex", "^/api/episodes/anime/\\d+$"}, {"status", 502}});
        QCOMPARE(s.get("/api/episodes/anime/4000").status, 502);
    }

    void delay()
    {
        // With no status given, the fault only holds back the route's own answer.
        s.control("POST", "faults", {{"path", "/api/i"}, {"delayMs", 800}});
        const Reply r = s.get("/api/i");
        QCOMPARE(r.status, 200); // the real answer, later
        // The bound leaves 50 ms of slack below the delay of 800.
        QVERIFY2(r.elapsedMs >= 750, qPrintable(QString::number(r.elapsedMs)));
        QVERIFY(r.object().contains("country"));
        // Without an id, all faults are removed at once.
        s.control("DELETE", "faults");
        QVERIFY(s.get("/api/i").elapsedMs < 500);
    }

    void delayWithStatus()
    {
        // Delay and status combine: the injected 504 is held back as well.
        s.control("POST", "faults", {{"path", "/api/i"}, {"delayMs", 300}, {"status", 504}});
        const Reply r = s.get("/api/i");
        QCOMPARE(r.status, 504);
        QVERIFY(r.elapsedMs >= 280);
    }

    void droppedConnection()
    {
        s.control("POST", "faults", {{"path", "/api/users/info/kaito"}, {"drop", true}});
        const Reply r = s.get("/api/users/info/kaito");
        // Status 0 means that no HTTP answer came. A timeout could look the same, so the note in
        // the log is checked too.
        QCOMPARE(r.status, 0);
        QVERIFY(r.error != QNetworkReply::NoError);
        QCOMPARE(s.log("/api/users/info/kaito").last().toObject().value("note").toString(),
                 QStringLiteral("dropped"));
        s.control("DELETE", "faults");
        QCOMPARE(s.get("/api/users/info/kaito").status, 200);
    }

    // Only the body is broken. Status and content type still promise good JSON, so a client
    // notices the fault only when it parses.
    void malformedBody()
    {
        s.control("POST", "faults", {{"path", "/api/anime/filter"}, {"malformed", true}});
        const Reply r = s.get("/api/anime/filter?size=15&page=0&uhd=true");
        QCOMPARE(r.status, 200);
        QVERIFY(!r.body.isEmpty());
        QVERIFY(!r.isJson());
        QVERIFY(r.header("content-type").startsWith("application/json"));
    }

    void customBody()
    {
        s.control("POST", "faults",
                  {{"path", "/api/users/auth/refresh"},
                   {"status", 201},
                   {"body", QJsonObject{{"accessToken", "only"}}}});
        // The fault answers in place of the route, so "x" need not be a real refresh token. The
        // comparison is exact: nothing may be added to the injected body.
        const Reply r = s.postJson("/api/users/auth/refresh", {{"refreshToken", "x"}});
        QCOMPARE(r.status, 201);
        QCOMPARE(r.object(), (QJsonObject{{"accessToken", "only"}}));
    }

    void requestLog()
    {
        const auto [access, refresh] = s.loginDemo();
        Q_UNUSED(refresh)
        s.postJson("/api/episodes/saves/save?x=1",
                   {{"anime_id", 4000}, {"number", 1}, {"time", 3}, {"duration", 120}}, access);
        s.get("/api/anime/search?keyword=%D0%BA%D0%BE%D1%82%20%26%20%D0%BF%D1%91%D1%81&limit=10&page=0");
        const QJsonArray saves = s.log("/api/episodes/saves/save");
        // The filter finds the request although it was sent with "?x=1", since path and query are
        // stored apart.
        QCOMPARE(saves.size(), 1);
        const QJsonObject entry = saves[0].toObject();
        QCOMPARE(entry.value("method").toString(), QStringLiteral("POST"));
        QCOMPARE(entry.value("path").toString(), QStringLiteral("/api/episodes/saves/save"));
        QCOMPARE(entry.value("query").toObject().value("x").toString(), QStringLiteral("1"));
        QCOMPARE(entry.value("authorization").toString(),
                 QStringLiteral("Bearer ") + QString::fromLatin1(access));
        // Header names are in lower case in the log, although the request was made with
        // "Content-Type".
        QCOMPARE(entry.value("headers").toObject().value("content-type").toString(),
                 QStringLiteral("application/json"));
        // The body is logged as text and has to be parsed again.
        QCOMPARE(QJsonDocument::fromJson(entry.value("body").toString().toUtf8())
                     .object()
                     .value("anime_id")
                     .toInt(),
                 4000);
        QVERIFY(entry.value("status").toInt() / 100 == 2);
        const QJsonObject search = s.log("/api/anime/search").last().toObject();
        // The log keeps the query twice: decoded here, and as sent in rawQuery, where the & must
        // still be %26. Together they show that the client encoded it properly.
        QCOMPARE(search.value("query").toObject().value("keyword").toString(), QStringLiteral("кот & пёс"));
        QVERIFY(search.value("rawQuery").toString().contains("%26"));
        // The control API itself is not logged.
        QVERIFY(s.log("/__control").isEmpty());
        // since= gives only what came after.
        const qint64 last = s.control("GET", "log").object().value("last").toInteger();
        // Control calls leave no entries, so this is the one request logged after `last` was read.
        s.get("/api/i");
        QCOMPARE(s.control("GET", QStringLiteral("log?since=%1").arg(last))
                     .object()
                     .value("entries")
                     .toArray()
                     .size(),
                 1);
        // Clearing the log is itself a control call, so the log is really empty afterwards.
        s.control("DELETE", "log");
        QVERIFY(s.log().isEmpty());
    }

    // Makes a session, a fault, a friend request and log entries, then checks that one reset
    // removes them all.
    void resetClearsEverything()
    {
        const auto [access, refresh] = s.loginDemo();
        Q_UNUSED(refresh)
        s.control("POST", "faults", {{"path", "/api/i"}, {"status", 500}});
        s.put("/api/users/friends/requests/kuro", access);
        s.reset();
        QVERIFY(s.control("GET", "faults").array().isEmpty());
        // Checked before the next ordinary request, which would add an entry of its own.
        QVERIFY(s.log().isEmpty());
        QCOMPARE(s.get("/api/i").status, 200);
        QCOMPARE(s.get("/api/users/me", access).status, 401); // sessions are gone
        const QByteArray fresh = s.loginDemo().first;
        // The old token is refused, so a new login asks for the state. The answer is plain text,
        // not JSON, hence the comparison with the body.
        QCOMPARE(s.get("/api/users/friends/status/kuro", fresh).body, QByteArray("none"));
    }

    void unknownPathAndMethod()
    {
        QCOMPARE(s.get("/api/no/such/thing").status, 404);
        const Reply wrongMethod = s.request("DELETE", "/api/anime/search");
        // A known path with a wrong method gives 405 and names the allowed ones, unlike the 404
        // for an unknown path.
        QCOMPARE(wrongMethod.status, 405);
        QVERIFY(wrongMethod.header("allow").contains("GET"));
        // A plain GET to the WebSocket path is told to upgrade.
        QCOMPARE(s.get("/api/events/ws/connect").status, 426);
        // A fault that names a path but no effect is refused. control() drops the HTTP status, so
        // the code is read from the body.
        QCOMPARE(s.control("POST", "faults", {{"path", "/x"}}).object().value("statusCode").toInt(), 400);
    }

    void statusNamesEverything()
    {
        const QJsonObject status = s.control("GET", "status").object();
        QCOMPARE(status.value("http").toString(), s.base());
        QCOMPARE(status.value("https").toString(), s.tlsBase());
        // The answer gives a file path, which the test can check because both run on the same
        // machine.
        QVERIFY(QFile::exists(status.value("keys").toObject().value("ca").toString()));
        QCOMPARE(status.value("keys").toObject().value("publicKeyBase64").toString().size(), 152);
        // start() was called without "--media" and so passed "--no-media".
        QCOMPARE(status.value("media").toObject().value("state").toString(), QStringLiteral("missing"));
    }

    void dropAllConnections()
    {
        // This request may leave a connection open for reuse. After the drop, the same network
        // manager must recover and get its answer.
        QCOMPARE(s.get("/api/i").status, 200);
        s.control("POST", "connections/drop");
        QCOMPARE(s.get("/api/i").status, 200); // a new connection works
    }
};

QTEST_GUILESS_MAIN(TestStandinControl)
#include "tst_standin_control.moc"
