// Catalogue and viewing history.
#include "routes.h"

#include "http/router.h"
#include "state/world.h"

#include <QDateTime>
#include <QJsonArray>
#include <QSet>

namespace standin {

namespace {

// Serves catalogue lookups and the signed-in user's viewing history from one shared World. Each
// route checks its input, returning an error response early, then builds JSON through the
// catalogue or the save records. Filter and search pass their whole result list through the paging
// helper, which cuts one page out of it. The history routes need a user first, and the save route
// writes the same list of saves that the two history reads go through.
QJsonArray page(const World &w, const QList<const Anime *> &list, int size, int page)
{
    QJsonArray out;
    // The widening to qsizetype happens before the multiplication, so a large page number does not
    // overflow int. Size 20 and page 3 give from = 60 and entries 60 to 79; a page past the end
    // gives an empty array.
    const qsizetype from = qsizetype(size) * page;
    for (qsizetype i = from; i < list.size() && i < from + size; ++i)
        out.append(w.catalogue.animeJson(*list[i], w.urls));
    return out;
}

} // namespace

void addCatalogueRoutes(Router &r, Services &s)
{
    World &w = s.world;

    r.get("/api/anime/filter", [&w](Context &c) {
        bool okSize = true, okPage = true;
        const int size = util::queryInt(c.request, "size", 20, &okSize);
        const int number = util::queryInt(c.request, "page", 0, &okPage);
        // A size that is too large is refused, not clamped: 100 passes and 101 gets 400.
        if (!okSize || !okPage || size > 100)
            return Response::error(400, QStringLiteral("size must be 0..100 and page 0 or more"));
        // The page number is held in "number" because a local named "page" would hide the helper
        // called here.
        return Response::json(page(w, w.catalogue.filter(c.request.query), size, number));
    });

    r.get("/api/anime/search", [&w](Context &c) {
        bool okLimit = true, okPage = true;
        const int limit = util::queryInt(c.request, "limit", 10, &okLimit);
        const int number = util::queryInt(c.request, "page", 0, &okPage);
        if (!okLimit || !okPage || limit > 50)
            return Response::error(400, QStringLiteral("limit must be 0..50 and page 0 or more"));
        return Response::json(page(w, w.catalogue.search(c.request.queryValue("keyword")), limit, number));
    });

    r.get("/api/anime/ids", [&w](Context &c) {
        QJsonArray out;
        // Empty pieces are dropped, so "1,,2" asks for two ids and an empty value gives an empty
        // array.
        for (const QString &item : c.request.queryValue("ids").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            const int id = item.trimmed().toInt(&ok);
            // Text that is not a number and ids the catalogue lacks are skipped without an error,
            // so the answer can be shorter than the request. Order and repeats are kept.
            if (const Anime *a = ok ? w.catalogue.find(id) : nullptr)
                out.append(w.catalogue.animeJson(*a, w.urls));
        }
        return Response::json(out);
    });

    r.get("/api/episodes/anime/{id}", [&w](Context &c) {
        bool ok = false;
        // The lookup runs before ok is checked; a malformed id then gets the same 404 as an
        // unknown one.
        const Anime *a = w.catalogue.find(c.intParam("id", &ok));
        if (!ok || !a)
            return Response::error(404, QStringLiteral("anime not found"));
        return Response::json(w.catalogue.episodesJson(*a, w.urls));
    });

    r.get("/api/episodes/saves/anime/{id}", [&w](Context &c) {
        QString me;
        if (auto denied = util::requireUser(w, c.request, &me))
            return *denied;
        bool ok = false;
        const int id = c.intParam("id", &ok);
        bool okSize = true;
        const int size = util::queryInt(c.request, "size", 10, &okSize);
        if (!ok || !okSize)
            return Response::error(400, QStringLiteral("bad anime id or size"));
        QJsonArray out;
        for (const SaveRecord *save : w.savesOf(me, id)) {
            // Checked before appending, so size 0 gives an empty array.
            if (out.size() >= size)
                break;
            out.append(w.saveJson(*save));
        }
        return Response::json(out);
    });

    r.get("/api/episodes/saves/recently", [&w](Context &c) {
        QString me;
        if (auto denied = util::requireUser(w, c.request, &me))
            return *denied;
        QJsonArray out;
        QSet<int> seen;
        for (const SaveRecord *save : w.savesOf(me)) {
            // Only the first save of each anime counts, in the order savesOf gives: saves for 7,
            // 3, 7 answer [7, 3].
            if (!seen.contains(save->animeId)) {
                seen.insert(save->animeId);
                out.append(save->animeId);
            }
        }
        return Response::json(out);
    });

    r.post("/api/episodes/saves/save", [&w](Context &c) {
        QString me;
        if (auto denied = util::requireUser(w, c.request, &me))
            return *denied;
        QJsonObject body;
        if (auto bad = util::jsonBody(c.request, &body))
            return *bad;
        // isDouble is true for any JSON number. A missing field or a quoted "5" is refused here,
        // where toInt would turn it into 0.
        if (!body.value("anime_id").isDouble() || !body.value("number").isDouble())
            return Response::error(400, QStringLiteral("anime_id and number must be numbers"));
        // Leaving translation out is fine, but an explicit null is refused.
        if (body.contains("translation") && !body.value("translation").isString())
            return Response::error(400, QStringLiteral("translation must be text"));
        SaveRecord record;
        record.username = me;
        record.animeId = body.value("anime_id").toInt();
        record.number = body.value("number").toInt();
        if (body.contains("translation"))
            record.translation = body.value("translation").toString();
        // A missing or non-numeric time or duration becomes 0, and fractions are rounded: 12.6 is
        // stored as 13.
        record.time = qRound(body.value("time").toDouble());
        record.duration = qRound(body.value("duration").toDouble());
        record.updatedAtMs = QDateTime::currentMSecsSinceEpoch();
        // One save per user, anime and episode; a new one replaces it.
        for (auto &existing : w.saves) {
            // Translation is not part of the key, so saving the same episode in another
            // translation overwrites the earlier save.
            if (existing.username == me && existing.animeId == record.animeId &&
                existing.number == record.number) {
                // The old id must be copied before the whole record is overwritten, or it would be
                // lost. The save also keeps its place in the list.
                record.id = existing.id;
                existing = record;
                return Response::json(w.saveJson(existing), 201);
            }
        }
        // An id is drawn only once no existing save matched, so replacing a save uses none up.
        record.id = w.nextSaveId();
        w.saves.append(record);
        return Response::json(w.saveJson(record), 201);
    });
}

} // namespace standin
