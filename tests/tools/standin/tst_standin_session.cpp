// Contract of the session, login, password and start-up requests
// as the stand-in answers them.
#include "standinprocess.h"

#include <QtTest>

using namespace standintest;

// There is no shared token here, because tokens are the subject: each test logs in itself and may
// expire, revoke or use up what it received. The reset before each test undoes such changes, a
// changed password among them.
class TestStandinSession : public QObject {
    Q_OBJECT
    Standin s;

private slots:
    void initTestCase() { QVERIFY2(s.start(), qPrintable(s.output())); }
    void init() { s.reset(); }

    void startPrintsDemoAccountAndCode()
    {
        QVERIFY(s.output().contains(QStringLiteral("demo / vokarin-demo")));
        const QJsonObject demo = s.control("GET", "status").object().value("demo").toObject();
        const QString code = demo.value("mailCode").toString();
        // The mailed code is wrapped in the letters L and R, which the client removes before
        // sending it; see mailCodeLoginTakesTheStrippedCode().
        QVERIFY(code.startsWith('L') && code.endsWith('R'));
        QVERIFY(s.output().contains(code));
    }

    void passwordLoginAnswersBothTokens()
    {
        const Reply r =
            s.postJson("/api/app2/auth/login", {{"username", "demo"}, {"password", "vokarin-demo"}});
        QCOMPARE(r.status, 201);
        // The length check only rules out an empty or token-less answer; the format of the tokens
        // is left open.
        QVERIFY(r.object().value("accessToken").toString().size() > 20);
        QVERIFY(r.object().value("refreshToken").toString().size() > 20);
        QVERIFY(r.object().value("accessToken") != r.object().value("refreshToken"));
    }

    void wrongPasswordIs401()
    {
        QCOMPARE(s.postJson("/api/app2/auth/login", {{"username", "demo"}, {"password", "nope"}}).status,
                 401);
        // An unknown user gets the same 401 as a wrong password, so the status does not tell
        // whether the name exists.
        QCOMPARE(s.postJson("/api/app2/auth/login", {{"username", "nobody"}, {"password", "x"}}).status, 401);
        // Sent through request() because postJson() takes a JSON object and could not produce a
        // malformed body.
        QCOMPARE(s.request("POST", "/api/app2/auth/login", "not json", {{"Content-Type", "application/json"}})
                     .status,
                 400);
    }

    void usersMeNeedsAValidToken()
    {
        const auto [access, refresh] = s.loginDemo();
        const Reply me = s.get("/api/users/me", access);
        QCOMPARE(me.status, 200);
        QCOMPARE(me.object().value("username").toString(), QStringLiteral("demo"));
        // The id must be text: toString() turns a JSON number into an empty string, which fails
        // the check for the hyphen.
        QVERIFY(me.object().value("id").toString().contains('-'));
        QVERIFY(me.object().value("level").isDouble());
        QCOMPARE(s.get("/api/users/me").status, 401);
        QCOMPARE(s.get("/api/users/me", "made-up").status, 401);
        QCOMPARE(s.get("/api/users/me", refresh).status, 401); // a refresh token is no bearer token
    }

    void expiredAccessIs401AndRevokedSessionIs403()
    {
        auto [access, refresh] = s.loginDemo();
        // Ends this one access token, as if its time had run out.
        s.control("POST", "tokens/expire", {{"token", QString::fromLatin1(access)}});
        QCOMPARE(s.get("/api/users/me", access).status, 401);
        QCOMPARE(s.get("/api/episodes/saves/recently", access).status, 401);

        // A second login is needed because the first access token is already expired and would
        // answer 401 whatever happened to its session.
        auto [access2, refresh2] = s.loginDemo();
        const QJsonObject revoked =
            s.control("POST", "sessions/revoke", {{"token", QString::fromLatin1(access2)}}).object();
        // Exactly one session ends, although this test has logged in twice.
        QCOMPARE(revoked.value("revoked").toInt(), 1);
        // Only this request tells a revoked session (403) from an expired token (401). The other
        // one answers 401 in both cases, so a client cannot learn the reason there.
        QCOMPARE(s.get("/api/users/me", access2).status, 403);
        QCOMPARE(s.get("/api/episodes/saves/recently", access2).status, 401);
        // Revoking ends the whole session: its refresh token no longer gives new tokens either.
        QCOMPARE(
            s.postJson("/api/users/auth/refresh", {{"refreshToken", QString::fromLatin1(refresh2)}}).status,
            401);
    }

    void refreshRotatesTheRefreshToken()
    {
        const auto [access, refresh] = s.loginDemo();
        const Reply first =
            s.postJson("/api/users/auth/refresh", {{"refreshToken", QString::fromLatin1(refresh)}});
        QVERIFY(first.status == 200 || first.status == 201);
        const QString newAccess = first.object().value("accessToken").toString();
        const QString newRefresh = first.object().value("refreshToken").toString();
        QVERIFY(!newAccess.isEmpty() && !newRefresh.isEmpty());
        QVERIFY(newRefresh != QString::fromLatin1(refresh));
        // The old refresh token stops working once used; the new one works.
        QCOMPARE(
            s.postJson("/api/users/auth/refresh", {{"refreshToken", QString::fromLatin1(refresh)}}).status,
            401);
        // A used refresh token is refused by both calls that accept one, not only by the call that
        // used it up.
        QCOMPARE(
            s.postJson("/api/users/auth/access", {{"refreshToken", QString::fromLatin1(refresh)}}).status,
            401);
        QCOMPARE(s.get("/api/users/me", newAccess.toLatin1()).status, 200);
        // The access token issued before the rotation stays valid until it expires.
        QCOMPARE(s.get("/api/users/me", access).status, 200);
        // Has to come last: a successful refresh uses up the new token as well.
        QVERIFY(s.postJson("/api/users/auth/refresh", {{"refreshToken", newRefresh}}).status / 100 == 2);
    }

    void accessCallIssuesAnAccessTokenOnly()
    {
        // A structured binding must name both tokens; Q_UNUSED keeps the compiler from warning
        // about the one this test does not need.
        const auto [access, refresh] = s.loginDemo();
        Q_UNUSED(access)
        const Reply r =
            s.postJson("/api/users/auth/access", {{"refreshToken", QString::fromLatin1(refresh)}});
        QVERIFY(r.status == 200 || r.status == 201);
        // The field is absent, not empty, so the caller keeps using the refresh token it already
        // has.
        QVERIFY(!r.object().contains("refreshToken"));
        const QByteArray fresh = r.object().value("accessToken").toString().toLatin1();
        QCOMPARE(s.get("/api/users/me", fresh).status, 200);
        // The refresh token is not rotated by the access call.
        QVERIFY(
            s.postJson("/api/users/auth/access", {{"refreshToken", QString::fromLatin1(refresh)}}).status /
                100 ==
            2);
        // An empty body is a malformed request and gets 400, while a token that is known but no
        // longer valid gets 401.
        QCOMPARE(s.postJson("/api/users/auth/access", {}).status, 400);
    }

    void expiredRefreshTokenIs401()
    {
        const auto [access, refresh] = s.loginDemo();
        Q_UNUSED(access)
        s.control("POST", "tokens/expire", {{"username", "demo"}, {"kind", "refresh"}});
        // The token was never used, so its expiry is the only reason for the refusal.
        QCOMPARE(
            s.postJson("/api/users/auth/refresh", {{"refreshToken", QString::fromLatin1(refresh)}}).status,
            401);
    }

    void mailCodeLoginTakesTheStrippedCode()
    {
        const QJsonObject demo = s.control("GET", "status").object().value("demo").toObject();
        const QString mailed = demo.value("mailCode").toString();
        const QString stripped = demo.value("mailCodeSent").toString();
        // Drops the first and the last character: "LabcR" becomes "abc".
        QCOMPARE(stripped, mailed.mid(1).chopped(1));
        // Before a code is sent nothing logs in.
        QCOMPARE(s.postJson("/api/app2/auth/email/login", {{"code", stripped}}).status, 401);
        const Reply sent =
            s.postJson("/api/app2/auth/email/send",
                       {{"redirect", "http://127.0.0.1/web/auth/email"}, {"email", "demo@vokarin.test"}});
        QVERIFY(sent.status / 100 == 2);
        const QJsonArray mail = s.control("GET", "mail").array();
        // The reset before the test emptied the mailbox, so the one mail is the one just
        // requested.
        QCOMPARE(mail.size(), 1);
        QCOMPARE(mail[0].toObject().value("redirect").toString(),
                 QStringLiteral("http://127.0.0.1/web/auth/email"));
        // The code as typed (with the letters the client strips) is refused.
        QCOMPARE(s.postJson("/api/app2/auth/email/login", {{"code", mailed}}).status, 401);
        // The refused attempt above must not use up the code: the stripped form still logs in
        // after it.
        const Reply login = s.postJson("/api/app2/auth/email/login", {{"code", stripped}});
        QVERIFY(login.status / 100 == 2);
        QVERIFY(!login.object().value("accessToken").toString().isEmpty());
        QVERIFY(!login.object().value("refreshToken").toString().isEmpty());
        // A code is used once.
        QCOMPARE(s.postJson("/api/app2/auth/email/login", {{"code", stripped}}).status, 401);
    }

    // An address that is well formed but belongs to nobody gets 404; one without an at sign is
    // refused as invalid with 400.
    void mailToUnknownAddressFails()
    {
        QCOMPARE(
            s.postJson("/api/app2/auth/email/send", {{"redirect", "x"}, {"email", "nobody@example.test"}})
                .status,
            404);
        QCOMPARE(s.postJson("/api/app2/auth/email/send", {{"redirect", "x"}, {"email", "no-at-sign"}}).status,
                 400);
    }

    void passwordChange()
    {
        // The first request below carries no token and gets 401, although its password contains a
        // space, which is answered with 400 when a token is sent. The token is therefore checked
        // before the password.
        const auto [access, refresh] = s.loginDemo();
        Q_UNUSED(refresh)
        QCOMPARE(s.postJson("/api/app2/users/update/password", {{"password", "new password"}}).status, 401);
        QCOMPARE(s.postJson("/api/app2/users/update/password", {{"password", "short"}}, access).status, 400);
        // Longer than the password refused above, so it is the space that makes it invalid.
        QCOMPARE(s.postJson("/api/app2/users/update/password", {{"password", "has a space"}}, access).status,
                 400);
        QVERIFY(
            s.postJson("/api/app2/users/update/password", {{"password", "brand-new-pass"}}, access).status /
                100 ==
            2);
        // The change takes effect at once: the old password fails and the new one logs in.
        QCOMPARE(
            s.postJson("/api/app2/auth/login", {{"username", "demo"}, {"password", "vokarin-demo"}}).status,
            401);
        QVERIFY(s.postJson("/api/app2/auth/login", {{"username", "demo"}, {"password", "brand-new-pass"}})
                        .status /
                    100 ==
                2);
        s.reset(); // puts the demo password back
        QVERIFY(
            s.postJson("/api/app2/auth/login", {{"username", "demo"}, {"password", "vokarin-demo"}}).status /
                100 ==
            2);
    }

    void networkInfoAndRestrictedCountrySwitch()
    {
        const Reply r = s.get("/api/i");
        QCOMPARE(r.status, 200);
        QCOMPARE(r.object().value("country").toString().size(), 2);
        QVERIFY(!r.object().value("city").toString().isEmpty());
        QCOMPARE(r.object().value("ip").toString(), QStringLiteral("127.0.0.1"));
        s.control("POST", "network", {{"country", "RU"}, {"city", "Москва"}});
        QCOMPARE(s.get("/api/i").object().value("country").toString(), QStringLiteral("RU"));
    }

    void countryOptionSurvivesReset()
    {
        Standin ru;
        QVERIFY2(ru.start({QStringLiteral("--country"), QStringLiteral("ru")}), qPrintable(ru.output()));
        QCOMPARE(ru.get("/api/i").object().value("country").toString(), QStringLiteral("RU"));
        // A reset returns to the state given on the command line, not to the built-in defaults, so
        // the country must read the same before and after.
        ru.reset();
        QCOMPARE(ru.get("/api/i").object().value("country").toString(), QStringLiteral("RU"));
    }
};

// The tests only need an event loop for their requests, so a QCoreApplication without a display is
// enough.
QTEST_GUILESS_MAIN(TestStandinSession)
#include "tst_standin_session.moc"
