// The control API for tests, under /__control/ on the plain port: never
// logged, never faulted, never called by the client.
#include "routes.h"

#include "events/events.h"
#include "http/router.h"
#include "http/server.h"
#include "setup/assets.h"
#include "state/world.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QRegularExpression>

namespace standin {

// Lets a test inspect and steer the running server over HTTP. The handlers work directly on the
// shared World, the server's log and fault list, the events hub and the update settings, so a
// change made here is seen by whatever else reads that state. GET routes report state, while POST
// and DELETE routes change it and answer with a small JSON summary. Bodies are parsed first, and a
// body that cannot be used ends the request with the error from the parser.
void addControlRoutes(Router &r, Services &s)
{
    // These names are references, so the handlers that capture them with & reach the objects
    // themselves and not locals of this function. Those objects must outlive the router, because
    // the handlers run long after this function has returned.
    World &w = s.world;
    Server &server = s.server;
    EventsHub &events = s.events;
    MediaStore &media = s.media;
    UpdateKeys &keys = s.keys;

    // Gathers what a test needs to start: both base addresses with their actual ports, the key
    // files, the demo account and the last log number. The ports are asked for on each request, so
    // a test does not have to assume fixed ones.
    r.get("/__control/status", [&](Context &) {
        return Response::json(QJsonObject{
            {"http", QStringLiteral("http://127.0.0.1:%1").arg(server.port())},
            {"https", QStringLiteral("https://127.0.0.1:%1").arg(server.tlsPort())},
            {"media", media.toJson()},
            {"keys", QJsonObject{{"dir", keys.dir()},
                                 {"ca", keys.caFile()},
                                 {"publicKey", keys.publicKeyFile()},
                                 {"publicKeyBase64", QString::fromLatin1(keys.publicKeyBase64())}}},
            {"demo",
             QJsonObject{{"username", People::demoUsername},
                         {"password", People::demoPassword},
                         {"email", People::demoEmail},
                         {"mailCode", World::mailCode(People::demoUsername)},
                         {"mailCodeSent", World::strippedCode(World::mailCode(People::demoUsername))}}},
            {"logged", server.log().lastSeq()}});
    });

    r.post("/__control/reset", [&](Context &) {
        // Faults, the log and event messages live outside World, so each is cleared in its own
        // call. Media and keys are not touched, which means a reset does not make a test prepare
        // them again.
        w.reset();
        server.faults().clear();
        server.log().clear();
        events.clearMessages();
        return Response::json(QJsonObject{{"reset", true}});
    });

    r.get("/__control/log", [&](Context &c) {
        // A missing or non-numeric "since" becomes 0.
        const qint64 since = c.request.queryValue("since").toLongLong();
        // "last" is sent along with the entries so that a test can remember it and pass it as
        // "since" in its next request.
        return Response::json(
            QJsonObject{{"entries", server.log().toJson(since, c.request.queryValue("path"))},
                        {"last", server.log().lastSeq()}});
    });
    r.del("/__control/log", [&](Context &) {
        server.log().clear();
        return Response::json(QJsonObject{{"cleared", true}});
    });

    r.get("/__control/faults", [&](Context &) { return Response::json(server.faults().toJson()); });
    r.post("/__control/faults", [&](Context &c) {
        QJsonObject body;
        if (auto bad = util::jsonBody(c.request, &body))
            return *bad;
        QString error;
        // A definition that cannot be used yields no fault and fills in the error text, which goes
        // back to the test as a 400. Only a fault that was understood is added, and its id is
        // returned for a later DELETE.
        auto fault = Fault::fromJson(body, &error);
        if (!fault)
            return Response::error(400, error);
        return Response::json(QJsonObject{{"id", server.faults().add(*fault)}}, 201);
    });
    r.del("/__control/faults", [&](Context &) {
        server.faults().clear();
        return Response::json(QJsonObject{{"cleared", true}});
    });
    r.del("/__control/faults/{id}", [&](Context &c) {
        bool ok = false;
        const int id = c.intParam("id", &ok);
        // The id is tested first, so remove is not called for text that is not a number. Both that
        // case and an id with no fault answer 404.
        if (!ok || !server.faults().remove(id))
            return Response::error(404, QStringLiteral("no such fault"));
        return Response::json(QJsonObject{{"removed", id}});
    });

    r.get("/__control/sessions", [&](Context &) { return Response::json(w.tokens.toJson()); });
    // {"token": "..."} or {"username": "demo", "kind": "access" | "refresh" | "all"}
    r.post("/__control/tokens/expire", [&](Context &c) {
        QJsonObject body;
        if (auto bad = util::jsonBody(c.request, &body))
            return *bad;
        int count = 0;
        // When both fields are given, token wins and username is ignored.
        if (body.contains("token")) {
            count = w.tokens.expireToken(body.value("token").toString().toLatin1());
        } else if (body.contains("username")) {
            const QString kind = body.value("kind").toString(QStringLiteral("access"));
            // The two flags choose access and refresh tokens. Kind "access" gives true, false;
            // "refresh" gives false, true; "all" gives true, true. Each flag only rules out the
            // opposite word, so any other text acts like "all".
            count = w.tokens.expireUser(body.value("username").toString(), kind != QLatin1String("refresh"),
                                        kind != QLatin1String("access"));
        } else {
            return Response::error(400, QStringLiteral("give token or username"));
        }
        return Response::json(QJsonObject{{"expired", count}});
    });
    // {"token": "..."} or {"username": "demo"}: "users/me" then answers 403.
    r.post("/__control/sessions/revoke", [&](Context &c) {
        QJsonObject body;
        if (auto bad = util::jsonBody(c.request, &body))
            return *bad;
        int count = 0;
        // As with expiry, a token takes precedence over a username, and a body with neither is
        // refused instead of answering with a count of 0.
        if (body.contains("token"))
            count = w.tokens.revokeToken(body.value("token").toString().toLatin1());
        else if (body.contains("username"))
            count = w.tokens.revokeUser(body.value("username").toString());
        else
            return Response::error(400, QStringLiteral("give token or username"));
        return Response::json(QJsonObject{{"revoked", count}});
    });

    r.get("/__control/events", [&](Context &) { return Response::json(events.toJson()); });
    // {"orderly": true, "code": 1000, "reason": "..."}; orderly false cuts the TCP connections.
    r.post("/__control/events/close", [&](Context &c) {
        QJsonObject body;
        // An empty body is allowed here and means an orderly close with code 1000. A body that is
        // present must still parse.
        if (!c.request.body.isEmpty()) {
            if (auto bad = util::jsonBody(c.request, &body))
                return *bad;
        }
        const int count =
            events.closeAll(body.value("orderly").toBool(true), body.value("code").toInt(1000),
                            body.value("reason").toString(QStringLiteral("closed by the stand-in")));
        return Response::json(QJsonObject{{"closed", count}});
    });
    // {"text": "..."} or {"json": {...}}
    r.post("/__control/events/send", [&](Context &c) {
        QJsonObject body;
        if (auto bad = util::jsonBody(c.request, &body))
            return *bad;
        // "json" takes precedence over "text". The object is written out again in compact form, so
        // the clients receive it without the spacing of the request. With neither field, the text
        // sent is empty.
        const QString text =
            body.contains("json")
                ? QString::fromUtf8(
                      QJsonDocument(body.value("json").toObject()).toJson(QJsonDocument::Compact))
                : body.value("text").toString();
        return Response::json(QJsonObject{{"sent", events.sendToAll(text)}});
    });
    r.post("/__control/connections/drop", [&](Context &) {
        server.dropConnections();
        return Response::json(QJsonObject{{"dropped", true}});
    });

    r.get("/__control/presence", [&](Context &) {
        QJsonArray list;
        for (const auto &record : w.presence)
            list.append(World::presenceJson(record));
        return Response::json(QJsonObject{{"records", list}, {"simulate", w.simulatePresence}});
    });
    // A record ({"username", "anime_id", "anime_title", "episode", "translation",
    // "time", "agent", "updated_at" or "ageSeconds"}) and/or {"simulate": bool}.
    r.post("/__control/presence", [&](Context &c) {
        QJsonObject body;
        if (auto bad = util::jsonBody(c.request, &body))
            return *bad;
        // The switch and the record are independent: one body may carry either or both. Without
        // "simulate" the switch keeps its value.
        if (body.contains("simulate"))
            w.simulatePresence = body.value("simulate").toBool();
        if (body.contains("username")) {
            PresenceRecord record;
            record.username = body.value("username").toString();
            // The agent is half of the key used below, so a record posted without one shares the
            // "Desktop App" slot of its user.
            record.agent = body.value("agent").toString(QStringLiteral("Desktop App"));
            record.animeId = body.value("anime_id").toInt();
            record.animeTitle = body.value("anime_title").toString();
            record.episode = body.value("episode").toInt();
            if (body.contains("translation"))
                record.translation = body.value("translation").toString();
            record.time = body.value("time").toInt();
            // Times are in whole seconds since the epoch. The value is read as a double because
            // toInt cannot hold seconds beyond the 32-bit range. "ageSeconds" is counted back from
            // now, so 90 makes a record that is a minute and a half old, and leaving out both
            // fields means now.
            record.updatedAt = body.contains("updated_at")
                                   ? qint64(body.value("updated_at").toDouble())
                                   : QDateTime::currentSecsSinceEpoch() - body.value("ageSeconds").toInt(0);
            // There is one record per username and agent. The old one must go before the append,
            // since this test would match the new record too. The same user under another agent
            // keeps a separate record.
            w.presence.removeIf([&](const PresenceRecord &p) {
                return p.username == record.username && p.agent == record.agent;
            });
            w.presence.append(record);
        }
        // This also answers a body with neither field, so such a request changes nothing and
        // reports the current state.
        return Response::json(
            QJsonObject{{"records", int(w.presence.size())}, {"simulate", w.simulatePresence}});
    });
    r.del("/__control/presence", [&](Context &) {
        w.presence.clear();
        return Response::json(QJsonObject{{"cleared", true}});
    });

    r.get("/__control/uploads", [&](Context &) {
        QJsonArray list;
        for (const auto &u : w.uploads) {
            // The list gives only the size of each upload; the bytes themselves are fetched by
            // "seq" through the next route.
            list.append(QJsonObject{{"seq", u.seq},
                                    {"username", u.username},
                                    {"kind", u.kind},
                                    {"fileName", u.fileName},
                                    {"contentType", QString::fromLatin1(u.contentType)},
                                    {"format", QString::fromLatin1(u.format)},
                                    {"width", u.width},
                                    {"height", u.height},
                                    {"size", int(u.data.size())},
                                    {"time", u.time}});
        }
        return Response::json(list);
    });
    r.get("/__control/uploads/{seq}", [&](Context &c) {
        bool ok = false;
        const int seq = c.intParam("seq", &ok);
        for (const auto &u : w.uploads) {
            // Testing ok here lets a malformed number fall through to the 404 below, like a number
            // that no upload has.
            if (ok && u.seq == seq)
                return Response::bytes(
                    u.data, u.contentType.isEmpty() ? QByteArray("application/octet-stream") : u.contentType);
        }
        return Response::error(404, QStringLiteral("no such upload"));
    });

    // World keeps the reports as JSON already, so they go out in the order they were appended.
    r.get("/__control/reports", [&](Context &) { return Response::json(w.reports); });
    r.get("/__control/mail", [&](Context &) {
        QJsonArray list;
        for (const auto &m : w.mail)
            list.append(QJsonObject{{"email", m.email},
                                    {"username", m.username},
                                    {"redirect", m.redirect},
                                    {"code", m.code},
                                    {"codeToSend", World::strippedCode(m.code)},
                                    {"time", m.time}});
        return Response::json(list);
    });
    r.get("/__control/saves", [&](Context &c) {
        // The demo user stands in only when the parameter is absent. An empty "username=" asks for
        // the saves of an empty name.
        const QString user =
            c.request.hasQuery("username") ? c.request.queryValue("username") : People::demoUsername;
        QJsonArray list;
        for (const SaveRecord *save : w.savesOf(user))
            list.append(w.saveJson(*save));
        return Response::json(list);
    });

    // {"country": "RU", "city": "Москва", "ip": "1.2.3.4"}
    r.post("/__control/network", [&](Context &c) {
        QJsonObject body;
        if (auto bad = util::jsonBody(c.request, &body))
            return *bad;
        // Each field is changed only when it is present: {"city": "X"} leaves the country and the
        // address as they were.
        if (body.contains("country"))
            w.country = body.value("country").toString();
        if (body.contains("city"))
            w.city = body.value("city").toString();
        if (body.contains("ip"))
            w.ipOverride = body.value("ip").toString();
        return Response::json(QJsonObject{{"country", w.country}, {"city", w.city}});
    });

    // Shared by the GET and POST below so that both answer in the same shape. Both handlers
    // capture it by value, because this local is gone by the time they run; w inside it is a
    // reference to the lasting World.
    auto updateJson = [&w] {
        return QJsonObject{{"version", w.update.version},
                           {"notes", w.update.notes},
                           {"pub_date", w.update.pubDate},
                           {"badSignature", w.update.badSignature},
                           {"omitPlatform", w.update.omitPlatform}};
    };
    r.get("/__control/update", [updateJson](Context &) { return Response::json(updateJson()); });
    // {"version": "0.5.0", "notes": "...", "pub_date": "...", "badSignature": false, "omitPlatform": false}
    r.post("/__control/update", [&w, updateJson](Context &c) {
        QJsonObject body;
        if (auto bad = util::jsonBody(c.request, &body))
            return *bad;
        if (body.contains("version")) {
            const QString version = body.value("version").toString();
            // Compiled once and reused across requests. "0.5.0" and "1.2.3-beta.1" match; "1.2"
            // and "v1.2.3" do not.
            static const QRegularExpression semver(QStringLiteral(R"(^\d+\.\d+\.\d+([-+][0-9A-Za-z.-]+)?$)"));
            // The version is checked before any field is written, so a refused request leaves the
            // whole update description unchanged.
            if (!semver.match(version).hasMatch())
                return Response::error(400, QStringLiteral("version must be a semantic version"));
            w.update.version = version;
        }
        if (body.contains("notes"))
            w.update.notes = body.value("notes").toString();
        if (body.contains("pub_date"))
            w.update.pubDate = body.value("pub_date").toString();
        // toBool gives false for anything that is not a JSON boolean, so the text "true" switches
        // the flag off.
        if (body.contains("badSignature"))
            w.update.badSignature = body.value("badSignature").toBool();
        if (body.contains("omitPlatform"))
            w.update.omitPlatform = body.value("omitPlatform").toBool();
        // Answers with the full settings after the change, including the fields the request left
        // out.
        return Response::json(updateJson());
    });

    r.get("/__control/scenarios", [&](Context &) { return Response::json(w.catalogue.scenarios()); });
    r.get("/__control/people", [&](Context &) { return Response::json(w.people.summary()); });
}

} // namespace standin
