// Friends, profiles, presence and picture uploads.
#include "routes.h"

#include "http/multipart.h"
#include "http/router.h"
#include "state/world.h"

#include <QBuffer>
#include <QDateTime>
#include <QImageReader>
#include <QJsonArray>

namespace standin {

// Handlers share the World by reference, so it must outlive the router. Most of them begin with
// requireUser and return its answer at once; the profile and search routes skip that step and are
// open to requests without a token.
void addSocialRoutes(Router &r, Services &s)
{
    World &w = s.world;

    r.get("/api/users/friends/my", [&w](Context &c) {
        QString me;
        if (auto denied = util::requireUser(w, c.request, &me))
            return *denied;
        // The flags are kept apart from the values because queryInt returns the fallback for
        // malformed input too; without them "size=abc" would pass as 5.
        bool okSize = true, okPage = true;
        const int size = util::queryInt(c.request, "size", 5, &okSize);
        const int number = util::queryInt(c.request, "page", 0, &okPage);
        // A size of 0 must be refused here, since totalPages below divides by it.
        if (!okSize || !okPage || size == 0)
            return Response::error(400, QStringLiteral("bad size or page"));
        const auto friendships = w.people.friendshipsOf(me);
        QJsonArray content;
        // Pages count from 0. With size 5, page 2 covers indexes 10 to 14, so 12 friendships give
        // the last two. A page beyond the end gives an empty list, not an error.
        for (qsizetype i = qsizetype(size) * number;
             i < friendships.size() && i < qsizetype(size) * (number + 1); ++i) {
            const Friendship *f = friendships[i];
            // A friendship holds its two users as a and b in either order, so the target is
            // whichever one is not the caller.
            const User *target = w.people.find(f->a == me ? f->b : f->a);
            content.append(QJsonObject{
                {"id", f->id}, {"target", w.people.userJson(*target)}, {"created_at", f->createdAt}});
        }
        const int count = int(friendships.size());
        // The count covers the whole list, not this page. The page total rounds up: 12 friends at
        // size 5 give (12 + 4) / 5 = 3, and no friends give 0.
        return Response::json(QJsonObject{{"content", content},
                                          {"count", count},
                                          {"page", number},
                                          {"size", size},
                                          {"totalPages", (count + size - 1) / size}});
    });

    r.get("/api/users/friends/requests/received", [&w](Context &c) {
        QString me;
        if (auto denied = util::requireUser(w, c.request, &me))
            return *denied;
        bool okSize = true, okPage = true;
        const int size = util::queryInt(c.request, "size", 5, &okSize);
        const int number = util::queryInt(c.request, "page", 0, &okPage);
        // Size 0 is allowed here, unlike in the friends list: nothing divides by it and the loop
        // simply adds no entry.
        if (!okSize || !okPage)
            return Response::error(400, QStringLiteral("bad size or page"));
        const auto requests = w.people.requestsTo(me);
        QJsonArray out;
        for (qsizetype i = qsizetype(size) * number;
             i < requests.size() && i < qsizetype(size) * (number + 1); ++i) {
            const FriendRequestRecord *rq = requests[i];
            out.append(QJsonObject{{"id", rq->id},
                                   {"sender", w.people.userJson(*w.people.find(rq->from))},
                                   {"created_at", rq->createdAt}});
        }
        // The answer is a bare array without totals, so a client finds the end by getting fewer
        // entries than it asked for.
        return Response::json(out);
    });

    // One call serves both sides: it sends a request, or accepts one that the other user has
    // already sent. The World's people list decides which and returns the resulting status.
    r.put("/api/users/friends/requests/{username}", [&w](Context &c) {
        QString me;
        if (auto denied = util::requireUser(w, c.request, &me))
            return *denied;
        const QString other = c.param("username");
        if (!w.people.find(other))
            return Response::error(404, QStringLiteral("user not found"));
        // Must come before sendOrAccept, which would otherwise be given the same user on both
        // sides.
        if (other == me)
            return Response::error(400, QStringLiteral("cannot befriend yourself"));
        const QString status = w.people.sendOrAccept(me, other);
        // An empty status means that the call changed nothing. The current status then completes
        // the message, for example "already friend".
        if (status.isEmpty())
            return Response::error(409, QStringLiteral("already ") + w.people.status(me, other));
        // 200 tells that the two are now friends, 201 that a request was made.
        return Response::json(QJsonObject{{"status", status}}, status == QLatin1String("friend") ? 200 : 201);
    });

    r.del("/api/users/friends/{username}", [&w](Context &c) {
        QString me;
        if (auto denied = util::requireUser(w, c.request, &me))
            return *denied;
        const QString other = c.param("username");
        if (!w.people.find(other))
            return Response::error(404, QStringLiteral("user not found"));
        // Both 404 answers differ only in their text: the first means no such user, this one that
        // there was no friendship to remove.
        if (!w.people.removeFriend(me, other))
            return Response::error(404, QStringLiteral("not friends"));
        return Response::json(QJsonObject{{"status", "none"}});
    });

    // The body is the status itself as plain text (not a JSON string), which
    // is what the client reads when the body is not JSON.
    r.get("/api/users/friends/status/{username}", [&w](Context &c) {
        QString me;
        if (auto denied = util::requireUser(w, c.request, &me))
            return *denied;
        const QString other = c.param("username");
        if (!w.people.find(other))
            return Response::error(404, QStringLiteral("user not found"));
        return Response::text(w.people.status(me, other).toUtf8());
    });

    r.get("/api/users/info/{username}", [&w](Context &c) {
        const User *user = w.people.find(c.param("username"));
        if (!user)
            return Response::error(404, QStringLiteral("user not found"));
        return Response::json(w.people.userJson(*user));
    });

    // Also reached with an empty text ("app2/users/search/").
    r.get("/api/app2/users/search/{text}", [&w](Context &c) {
        // Trimming makes a text of spaces count as empty, and an empty text matches every user.
        const QString text = c.param("text").trimmed();
        QJsonArray content;
        for (const auto &user : w.people.users()) {
            // Checked before adding, so the answer never holds more than 20 users. The count below
            // is the number returned: 30 matches still give 20.
            if (content.size() >= 20)
                break;
            if (text.isEmpty() || user.username.contains(text, Qt::CaseInsensitive))
                content.append(w.people.userJson(user));
        }
        return Response::json(QJsonObject{{"content", content}, {"count", int(content.size())}});
    });

    r.get("/api/events/presense", [&w](Context &c) {
        QString me;
        if (auto denied = util::requireUser(w, c.request, &me))
            return *denied;
        // Empty parts are dropped, so "a,,b," asks for a and b, and an empty value asks for
        // nobody.
        const QStringList users = c.request.queryValue("users").split(QLatin1Char(','), Qt::SkipEmptyParts);
        return Response::json(w.presenceOf(users));
    });

    r.post("/api/media/a/upload/{kind}", [&w](Context &c) {
        QString me;
        if (auto denied = util::requireUser(w, c.request, &me))
            return *denied;
        const QString kind = c.param("kind");
        // Any other kind has to stop here, because the choice of store at the end treats whatever
        // is not "avatar" as a banner.
        if (kind != QLatin1String("avatar") && kind != QLatin1String("banner"))
            return Response::error(400, QStringLiteral("kind must be avatar or banner"));
        // The content type is passed along because it carries the boundary that separates the
        // parts.
        const auto parts = parseMultipart(c.request.header("content-type"), c.request.body);
        if (!parts)
            return Response::error(400, QStringLiteral("a multipart/form-data body is expected"));
        // Points into parts, which must stay alive and unchanged until the handler ends. The loop
        // runs to the end, so when several parts are named "upload" the last one is used.
        const FormPart *upload = nullptr;
        for (const auto &part : *parts) {
            if (part.name == QLatin1String("upload"))
                upload = &part;
        }
        if (!upload)
            return Response::error(400, QStringLiteral("the part \"upload\" is missing"));

        ReceivedUpload received;
        // Numbers start at 1 and follow the order of accepted uploads, as the list has not yet
        // grown: with two stored, this one is 3.
        received.seq = int(w.uploads.size()) + 1;
        received.username = me;
        received.kind = kind;
        received.fileName = upload->fileName;
        received.contentType = upload->contentType;
        received.data = upload->data;
        received.time = QDateTime::currentMSecsSinceEpoch();
        // The buffer reads received.data in place, so the data must be set before this and left
        // alone while the reader works.
        QBuffer buffer(&received.data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // The format is found from the bytes, not from the content type or file name that the
        // client claims.
        received.format = reader.format();
        // The reader can usually tell the size without decoding the picture. When it can't, width
        // and height keep their initial values and the upload is still accepted.
        if (const QSize size = reader.size(); size.isValid()) {
            received.width = size.width();
            received.height = size.height();
        }
        // No format means that no image plugin recognised the bytes. The answer comes before
        // anything is stored, so a refused upload leaves no record.
        if (received.format.isEmpty())
            return Response::error(422, QStringLiteral("the upload is not a picture"));
        w.uploads.append(received);
        // The client's content type wins when given; otherwise the found format supplies it, for
        // example "image/png".
        const QByteArray type =
            upload->contentType.isEmpty() ? "image/" + received.format : upload->contentType;
        (kind == QLatin1String("avatar") ? w.avatars : w.banners)
            .insert(me, UploadedPicture{upload->data, type});
        // Here size is the number of bytes received, not the picture's dimensions.
        return Response::json(
            QJsonObject{{"success", true}, {"kind", kind}, {"size", int(upload->data.size())}}, 201);
    });
}

} // namespace standin
