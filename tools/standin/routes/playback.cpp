// Sources, uploads, skippable moments and error reports.
#include "routes.h"

#include "http/router.h"
#include "state/world.h"

#include <QDateTime>
#include <QJsonDocument>

namespace standin {

// Answers playback questions about an anime's episodes (uploads, sources and moments to skip) and
// collects error reports. Two local helpers turn path parameters into an anime and an episode
// number or into a ready error, and the handlers return that error before asking the catalogue.
// Reports are appended to World, where other routes can read them back.
void addPlaybackRoutes(Router &r, Services &s)
{
    World &w = s.world;

    // Returns nothing on success and an error response otherwise. The pointer is written in both
    // cases, so callers may use it only after an empty result.
    auto anime = [&w](Context &c, const Anime **found) -> std::optional<Response> {
        bool ok = false;
        *found = w.catalogue.find(c.intParam("anime", &ok));
        if (!ok || !*found)
            return Response::error(404, QStringLiteral("anime not found"));
        return std::nullopt;
    };
    // The anime and episode number of a route's path, or the error answer.
    auto animeEpisode = [anime](Context &c, const Anime **found, int *episode) -> std::optional<Response> {
        // The anime is checked first, so an unknown anime with a bad episode gets 404 and not 400.
        // The helper is captured by value, here and in the handlers, because these locals end with
        // this function while the handlers live on.
        if (auto missing = anime(c, found))
            return missing;
        bool ok = false;
        *episode = c.intParam("episode", &ok);
        if (!ok)
            return Response::error(400, QStringLiteral("bad episode number"));
        return std::nullopt;
    };

    // Uploads of one episode in one translation (the extra-source list).
    r.get("/site/kodik/additional/{anime}/{episode}", [&w, animeEpisode](Context &c) {
        const Anime *a = nullptr;
        int episode = 0;
        if (auto bad = animeEpisode(c, &a, &episode))
            return *bad;
        // Being optional keeps "not given" apart from "given but empty": "?translation=" passes an
        // empty text on, not an absent filter.
        std::optional<QString> translation;
        if (c.request.hasQuery("translation"))
            translation = c.request.queryValue("translation");
        return Response::json(w.catalogue.uploads(*a, episode, translation, w.urls));
    });

    // The secondary source and kodik: "source" names the provider.
    r.get("/site/videos/sources/{anime}/{episode}", [&w, animeEpisode](Context &c) {
        const Anime *a = nullptr;
        int episode = 0;
        if (auto bad = animeEpisode(c, &a, &episode))
            return *bad;
        if (!c.request.hasQuery("source") || !c.request.hasQuery("translation"))
            return Response::error(400, QStringLiteral("translation and source are required"));
        // Signing in is not required; the result is handed to the catalogue as one more input for
        // its answer.
        const bool signedIn = w.auth(c.request).ok();
        const auto answer = w.catalogue.sources(*a, episode, c.request.queryValue("translation"),
                                                c.request.queryValue("source"), signedIn, w.urls);
        // The catalogue picks the status as well as the body, so it can answer with an error of
        // its own.
        return Response::json(answer.body, answer.status);
    });

    r.get("/api/kodik/vokarin/list/{anime}", [&w, anime](Context &c) {
        const Anime *a = nullptr;
        if (auto missing = anime(c, &a))
            return *missing;
        // Same lookup as the additional list above, but with neither an episode nor a translation
        // to narrow it.
        return Response::json(w.catalogue.uploads(*a, std::nullopt, std::nullopt, w.urls));
    });

    r.get("/api/skips/find/{anime}/{episode}", [&w, animeEpisode](Context &c) {
        const Anime *a = nullptr;
        int episode = 0;
        if (auto bad = animeEpisode(c, &a, &episode))
            return *bad;
        return Response::json(w.catalogue.skips(*a, episode));
    });

    auto report = [&w](Context &c) {
        // A report is accepted without a valid login too; its username is then empty.
        const auto check = w.auth(c.request);
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(c.request.body, &error);
        QJsonObject entry{{"time", QDateTime::currentMSecsSinceEpoch()},
                          {"username", check.ok() ? check.username : QString()},
                          {"authorization", QString::fromUtf8(c.request.header("authorization"))}};
        // Only a JSON object is stored under "body". Broken JSON, or an array, is kept as raw text
        // under "text", so the report is recorded either way.
        if (error.error == QJsonParseError::NoError && doc.isObject())
            entry["body"] = doc.object();
        else
            entry["text"] = QString::fromUtf8(c.request.body);
        w.reports.append(entry);
        return Response::json(QJsonObject{{"success", true}}, 201);
    };
    // One handler is registered with and without the final slash, so both addresses record a
    // report.
    r.post("/site/reports/catch/", report);
    r.post("/site/reports/catch", report);
}

} // namespace standin
