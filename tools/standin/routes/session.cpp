// Session, login, password and start-up requests.
#include "routes.h"

#include "http/router.h"
#include "state/world.h"

#include <QDateTime>
#include <QJsonObject>

#include <cstdio>

namespace standin {

namespace util {

// An empty result means the request may go on. The username is written only for a valid token, so
// a caller must return the answer it gets before using the name. The three known failures each
// have their own text, so a client can tell an expired token from a revoked one.
std::optional<Response> requireUser(const World &world, const Request &request, QString *username)
{
    const auto check = world.auth(request);
    switch (check.state) {
    case TokenStore::State::Valid:
        *username = check.username;
        return std::nullopt;
    case TokenStore::State::Missing:
        return Response::error(401, QStringLiteral("missing bearer token"));
    case TokenStore::State::Expired:
        return Response::error(401, QStringLiteral("access token expired"));
    case TokenStore::State::Revoked:
        return Response::error(401, QStringLiteral("session revoked"));
    case TokenStore::State::Unknown:
        // Shares the answer after the switch. Without a default label, a compiler's switch warning
        // can point out a state added later.
        break;
    }
    return Response::error(401, QStringLiteral("invalid access token"));
}

// Absent and malformed are different cases: an absent key gives the fallback with ok true, while
// "abc", "-1", an empty value or a number too large for int gives the fallback with ok false. A
// caller that passes no ok can't tell the two apart.
int queryInt(const Request &request, const QString &key, int fallback, bool *ok)
{
    if (ok)
        *ok = true;
    if (!request.hasQuery(key))
        return fallback;
    bool good = false;
    const int value = request.queryValue(key).toInt(&good);
    if (!good || value < 0) {
        if (ok)
            *ok = false;
        return fallback;
    }
    return value;
}

// The body is overwritten even when parsing fails, so it has meaning only when no answer is
// returned.
std::optional<Response> jsonBody(const Request &request, QJsonObject *body)
{
    bool ok = false;
    *body = request.jsonObject(&ok);
    if (!ok)
        return Response::error(400, QStringLiteral("the body must be a JSON object"));
    return std::nullopt;
}

} // namespace util

namespace {

// Status 201 because each caller has just opened or renewed a session. The refresh, password login
// and mail code routes all answer in this one shape.
Response tokens(const TokenStore::Pair &pair)
{
    return Response::json(QJsonObject{{"accessToken", QString::fromLatin1(pair.access)},
                                      {"refreshToken", QString::fromLatin1(pair.refresh)}},
                          201);
}

// Tells a missing or non-text field from an empty one: {"code": 5} gives ok false, while {"code":
// ""} gives ok true and an empty text. Callers that can't use an empty text check for it
// themselves.
QString stringField(const QJsonObject &body, const char *name, bool *ok)
{
    const QJsonValue v = body.value(QLatin1String(name));
    *ok = v.isString();
    return v.toString();
}

// The body of both token calls: {"refreshToken": text}. An error answer when
// it is missing or malformed.
std::optional<Response> refreshTokenOf(const Request &request, QByteArray *token)
{
    QJsonObject body;
    if (auto bad = util::jsonBody(request, &body))
        return bad;
    bool ok = false;
    const QString text = stringField(body, "refreshToken", &ok);
    // An empty token is refused here with 400, so it never reaches the token store, which would
    // count as a 401.
    if (!ok || text.isEmpty())
        return Response::error(400, QStringLiteral("refreshToken is required"));
    *token = text.toLatin1();
    return std::nullopt;
}

} // namespace

// The handlers keep a reference to the World, not to the Services struct, so the World must
// outlive the router while the struct need not.
void addSessionRoutes(Router &r, Services &s)
{
    World &w = s.world;

    // The refresh token comes in the body and no bearer header is read, so a client whose access
    // token has expired can still get a new pair.
    r.post("/api/users/auth/refresh", [&w](Context &c) {
        QByteArray token;
        if (auto bad = refreshTokenOf(c.request, &token))
            return *bad;
        auto pair = w.tokens.refresh(token);
        if (!pair)
            return Response::error(401, QStringLiteral("invalid refresh token"));
        return tokens(*pair);
    });

    // Takes the same body as the refresh route but answers with an access token alone; the client
    // goes on using the refresh token it sent.
    r.post("/api/users/auth/access", [&w](Context &c) {
        QByteArray token;
        if (auto bad = refreshTokenOf(c.request, &token))
            return *bad;
        auto access = w.tokens.access(token);
        if (!access)
            return Response::error(401, QStringLiteral("invalid refresh token"));
        return Response::json(QJsonObject{{"accessToken", QString::fromLatin1(*access)}}, 201);
    });

    r.post("/api/app2/auth/login", [&w](Context &c) {
        QJsonObject body;
        if (auto bad = util::jsonBody(c.request, &body))
            return *bad;
        bool okName = false, okPassword = false;
        const QString username = stringField(body, "username", &okName);
        const QString password = stringField(body, "password", &okPassword);
        if (!okName || !okPassword)
            return Response::error(400, QStringLiteral("username and password are required"));
        const User *user = w.people.findLogin(username);
        // An unknown name and a wrong password get the same answer. The null test has to come
        // first, as the comparison reads the user.
        if (!user || user->password != password)
            return Response::error(401, QStringLiteral("wrong username or password"));
        // The session is opened for the stored username, not for the text that was typed.
        return tokens(w.tokens.login(user->username));
    });

    r.post("/api/app2/auth/email/send", [&w](Context &c) {
        QJsonObject body;
        if (auto bad = util::jsonBody(c.request, &body))
            return *bad;
        bool ok = false;
        const QString email = stringField(body, "email", &ok);
        // Only the presence of an @ is checked. Text without one gets 400, while "x@y" passes and
        // gets 404 when no user has it.
        if (!ok || !email.contains(QLatin1Char('@')))
            return Response::error(400, QStringLiteral("email is required"));
        const User *user = w.people.findByEmail(email);
        if (!user)
            return Response::error(404, QStringLiteral("no user with this email"));
        // Nothing is really sent: the mail becomes a record in w.mail and a line on stderr, both
        // with the code as mailCode made it. The pending entry is keyed by the stripped form and
        // leads back to the username. A missing redirect is recorded as an empty text.
        const QString code = World::mailCode(user->username);
        w.pendingCodes.insert(World::strippedCode(code), user->username);
        w.mail.append(MailRecord{email, user->username, body.value("redirect").toString(), code,
                                 QDateTime::currentMSecsSinceEpoch()});
        std::fprintf(stderr, "vokarin-standin: mail to %s: code %s\n", qPrintable(email), qPrintable(code));
        return Response::json(QJsonObject{{"success", true}}, 201);
    });

    r.post("/api/app2/auth/email/login", [&w](Context &c) {
        QJsonObject body;
        if (auto bad = util::jsonBody(c.request, &body))
            return *bad;
        bool ok = false;
        const QString code = stringField(body, "code", &ok);
        if (!ok || code.isEmpty())
            return Response::error(400, QStringLiteral("code is required"));
        // Taking the entry also removes it, so a code works once; a second try finds no username
        // and gets 401.
        const QString username = w.pendingCodes.take(code);
        if (username.isEmpty())
            return Response::error(401, QStringLiteral("wrong or used code"));
        return tokens(w.tokens.login(username));
    });

    r.post("/api/app2/users/update/password", [&w](Context &c) {
        QString me;
        if (auto denied = util::requireUser(w, c.request, &me))
            return *denied;
        QJsonObject body;
        if (auto bad = util::jsonBody(c.request, &body))
            return *bad;
        bool ok = false;
        const QString password = stringField(body, "password", &ok);
        // The length counts UTF-16 units. "abcdefg" fails with 7, "abcd efgh" fails for its space,
        // and "abcdefgh" is accepted.
        if (!ok || password.size() < 8 || password.contains(QLatin1Char(' ')))
            return Response::error(
                400, QStringLiteral("the password must have 8 characters or more and no space"));
        w.people.find(me)->password = password;
        return Response::json(QJsonObject{{"success", true}}, 201);
    });

    r.get("/api/users/me", [&w](Context &c) {
        // A revoked session must be caught before requireUser, which would answer 401; this route
        // answers 403 for it. The other token failures still get the usual 401.
        const auto check = w.auth(c.request);
        if (check.state == TokenStore::State::Revoked)
            return Response::error(403, QStringLiteral("session revoked"));
        QString me;
        if (auto denied = util::requireUser(w, c.request, &me))
            return *denied;
        const User *user = w.people.find(me);
        // A token can be valid while its user is no longer in the list, so the lookup is checked
        // separately.
        if (!user)
            return Response::error(403, QStringLiteral("user no longer exists"));
        return Response::json(w.people.userJson(*user, true));
    });

    // Needs no sign-in. The address is that of the connection unless ipOverride is set, which then
    // replaces it.
    r.get("/api/i", [&w](Context &c) {
        return Response::json(QJsonObject{{"country", w.country},
                                          {"city", w.city},
                                          {"ip", w.ipOverride.value_or(c.request.peer.toString())}});
    });

    // The events socket: an upgrade is decided by EventsHub::gate; a plain GET
    // gets this answer.
    r.get("/api/events/ws/connect",
          [](Context &) { return Response::error(426, QStringLiteral("a WebSocket upgrade is expected")); });
}

} // namespace standin
