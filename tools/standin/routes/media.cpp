// Pictures, avatars, banners, the CORS relay, video files and the few web
// pages the client opens in a browser.
#include "routes.h"

#include "data/pictures.h"
#include "http/router.h"
#include "http/server.h"
#include "setup/assets.h"
#include "state/world.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QUrl>

namespace standin {

namespace {

// Serves pictures, video files and small HTML pages. Picture routes look up an anime or a user and
// then return an uploaded or generated image; user pictures also pass through a shared step that
// handles caching. The relay rewrites a request and dispatches it through the same route table, so
// a relayed picture comes from the same handlers. Video requests are mapped to files in the media
// directory and wait if those are not ready, while special tags in the address produce failures on
// purpose.
QByteArray videoType(const QString &name)
{
    if (name.endsWith(QLatin1String(".m3u8")))
        return "application/vnd.apple.mpegurl";
    if (name.endsWith(QLatin1String(".ts")))
        return "video/mp2t";
    if (name.endsWith(QLatin1String(".mp4")))
        return "video/mp4";
    return "application/octet-stream";
}

int fileId(const QString &file, bool *ok)
{
    *ok = file.endsWith(QLatin1String(".jpg"));
    // Chops the four characters of ".jpg" and lets toInt set ok again: "12.jpg" gives 12, while
    // "x.jpg" and "12.png" both end with ok false and 0.
    return *ok ? file.chopped(4).toInt(ok) : 0;
}

// The title is escaped here but the body is inserted as markup, so callers must escape any outside
// text they put into it. Both values go through a single arg call, so a "%1" inside one of them is
// not substituted again.
QString page(const QString &title, const QString &body)
{
    return QStringLiteral("<!doctype html><html lang=\"ru\"><head><meta charset=\"utf-8\"><title>%1</title>"
                          "<style>body{font-family:sans-serif;background:#171717;color:#eee;margin:40px}"
                          "a{color:#ff4a6a}</style></head><body><h1>%1</h1>%2"
                          "<p style=\"color:#777\">vokarin stand-in</p></body></html>")
        .arg(title.toHtmlEscaped(), body);
}

// A user's avatar or banner. The service keeps the address while the user
// replaces the picture behind it, so the answer names the picture's version
// and has it checked again before every use (max-age=0 and must-revalidate:
// "no-cache" would keep it out of some caches altogether); a request that
// names the version it holds gets 304 and no body.
Response userPicture(const Request &request, const QByteArray &data, const QByteArray &type)
{
    // The tag comes from the bytes alone: the first 20 hex digits of their SHA-1, inside the
    // quotes that HTTP makes part of an ETag. Uploading identical bytes again therefore keeps the
    // tag, and held copies stay valid.
    const QByteArray tag =
        '"' + QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex().left(20) + '"';
    bool held = false;
    // The header may list several tags separated by commas. The weak form with the W/ prefix
    // counts as equal, and "*" matches whatever the picture is. Without the header there is one
    // empty piece, which matches nothing.
    for (const QByteArray &named : request.header("if-none-match").split(',')) {
        const QByteArray t = named.trimmed();
        held |= t == tag || t == "W/" + tag || t == "*";
    }
    Response response = held ? Response::bytes({}, type, 304) : Response::bytes(data, type);
    // Both headers are set on the 304 as well, so a cache that revalidates gets the tag and the
    // rule again.
    response.headers.emplaceBack("ETag", tag);
    response.headers.emplaceBack("Cache-Control", "max-age=0, must-revalidate");
    return response;
}

} // namespace

void addMediaRoutes(Router &r, Services &s)
{
    World &w = s.world;
    Pictures &pictures = s.pictures;
    MediaStore &media = s.media;

    r.get("/pictures/poster/{file}", [&w, &pictures](Context &c) {
        bool ok = false;
        const Anime *a = w.catalogue.find(fileId(c.param("file"), &ok));
        // A known anime can still lack a poster, and that answers 404 like an unknown id.
        if (!ok || !a || !a->hasPoster)
            return Response::error(404, QStringLiteral("no such poster"));
        return Response::bytes(pictures.poster(*a), "image/jpeg");
    });

    r.get("/pictures/hposter/{file}", [&w, &pictures](Context &c) {
        bool ok = false;
        const Anime *a = w.catalogue.find(fileId(c.param("file"), &ok));
        if (!ok || !a || !a->hasHorizontalPoster)
            return Response::error(404, QStringLiteral("no such poster"));
        return Response::bytes(pictures.horizontalPoster(*a), "image/jpeg");
    });

    r.get("/pictures/episode/{anime}/{file}", [&w, &pictures](Context &c) {
        bool okAnime = false, okNumber = false;
        const Anime *a = w.catalogue.find(c.intParam("anime", &okAnime));
        const int number = fileId(c.param("file"), &okNumber);
        // Episodes count from 1: with 12 episodes, 12.jpg is served while 0.jpg and 13.jpg get
        // 404.
        if (!okAnime || !okNumber || !a || number < 1 || number > a->episodeCount)
            return Response::error(404, QStringLiteral("no such picture"));
        return Response::bytes(pictures.episode(*a, number), "image/jpeg");
    });

    r.get("/media/user/{username}/{size}", [&w, &pictures](Context &c) {
        const QString name = c.param("username");
        // An uploaded avatar takes precedence and is served with its own type. The generated PNG
        // is the fallback, and only that path needs the user to exist.
        if (auto it = w.avatars.constFind(name); it != w.avatars.cend())
            return userPicture(c.request, it->data, it->contentType);
        const User *user = w.people.find(name);
        if (!user)
            return Response::error(404, QStringLiteral("user not found"));
        return userPicture(c.request, pictures.avatar(*user), "image/png");
    });

    r.get("/media/userbanner/{username}", [&w, &pictures](Context &c) {
        const QString name = c.param("username");
        // Same order as for avatars, except that the generated banner is a JPEG.
        if (auto it = w.banners.constFind(name); it != w.banners.cend())
            return userPicture(c.request, it->data, it->contentType);
        const User *user = w.people.find(name);
        if (!user)
            return Response::error(404, QStringLiteral("user not found"));
        return userPicture(c.request, pictures.banner(*user), "image/jpeg");
    });

    // The CORS relay: "/relay/" + a picture address without its scheme (or
    // with it). Serves the stand-in's own picture for that path.
    Server &server = s.server;
    r.get("/relay/{*target}", [&server](Context &c) {
        static const QRegularExpression form(QStringLiteral(R"(^(?:https?:/+)?[^/]+(/.*)$)"));
        const auto m = form.match(c.param("target"));
        if (!m.hasMatch())
            return Response::error(400, QStringLiteral("expected /relay/host[:port]/path"));
        const QString inner = m.captured(1);
        // The prefix check also stops a relay address nested inside another, since "/relay/" is
        // not an accepted start.
        if (!inner.startsWith(QLatin1String("/pictures/")) && !inner.startsWith(QLatin1String("/media/")))
            return Response::error(403, QStringLiteral("the relay serves pictures only"));
        // Copying the request keeps its headers, so If-None-Match still leads to a 304 through the
        // relay. Path, segments and query must then all be replaced to agree with the inner
        // address.
        Request request = c.request;
        // The path is encoded again with slashes left alone, while the segments hold the plain
        // text.
        request.path = QString::fromLatin1(QUrl::toPercentEncoding(inner, "/"));
        request.segments = inner.mid(1).split(QLatin1Char('/'));
        request.rawQuery.clear();
        request.query.clear();
        // The flag is not read after the dispatch, so a handler reached through the relay has to
        // answer at once, as the picture handlers here do.
        bool deferred = false;
        Response response = server.routes().dispatch(request, {}, &deferred);
        response.headers.emplaceBack("Access-Control-Allow-Origin", "*");
        return response;
    });

    // /video/{anime}/{episode}/{tag}/master.m3u8 and
    // /video/{anime}/{episode}/{tag}/{quality}/{index.m3u8|seg_NNN.ts|video.mp4}.
    r.get("/video/{*rest}", [&media](Context &c) {
        const QStringList parts = c.param("rest").split(QLatin1Char('/'));
        QString tag, name, file;
        if (parts.size() == 4 && parts[3] == QLatin1String("master.m3u8")) {
            tag = parts[2];
            name = parts[3];
            file = QStringLiteral("hls/master.m3u8");
        } else if (parts.size() == 5) {
            tag = parts[2];
            name = parts[4];
            const int quality = parts[3].toInt();
            // Rounds down to a rendition that exists: 2160 gives 1080, 720 stays and 480 gives
            // 360. Text that is not a number parses as 0 and also gives 360.
            const int rendition = quality >= 1080 ? 1080 : quality >= 720 ? 720 : 360;
            static const QRegularExpression segment(QStringLiteral(R"(^seg_\d{3,}\.ts$)"));
            // Only the index and names such as "seg_001.ts" are placed in the file path; other
            // names leave file empty and end in the 404 below. "video.mp4" is one file whatever
            // the quality.
            if (name == QLatin1String("index.m3u8") || segment.match(name).hasMatch())
                file = QStringLiteral("hls/%1/%2").arg(rendition).arg(name);
            else if (name == QLatin1String("video.mp4"))
                file = name;
        }
        // Tag "x404" fails every request, while "xsegments" fails only the .ts files, so a player
        // can load the playlists and then lose the segments.
        if (file.isEmpty() || tag == QLatin1String("x404") ||
            (tag == QLatin1String("xsegments") && name.endsWith(QLatin1String(".ts"))))
            return Response::error(404, QStringLiteral("no such video"));
        // Sends 4096 identical bytes under the normal content type. It comes before the readiness
        // check, so it works even when no media have been prepared.
        if (tag == QLatin1String("xgarbage"))
            return Response::bytes(QByteArray(4096, '\x5a'), videoType(name));
        const QString path = media.dir() + QLatin1Char('/') + file;
        const QByteArray type = videoType(name);
        if (media.state() == MediaStore::State::Ready)
            return Response::file(path, type);
        auto sink = c.defer();
        // The callback can run after this handler has returned, so it holds copies of the sink,
        // path and type and no reference to the context.
        media.whenReady([sink, path, type](bool ok) {
            sink(ok ? Response::file(path, type)
                    : Response::error(503, QStringLiteral("media are not available")));
        });
        // Only a placeholder: once the answer is deferred, the real one goes through the sink.
        return Response();
    });

    // Browser pages: the login through the web site hands the demo account's
    // tokens back through a deep link.
    r.get("/web/{*rest}", [&w](Context &c) {
        const QString rest = c.param("rest");
        if (rest == QLatin1String("auth/goapp")) {
            return Response::html(
                page(QStringLiteral("Вход через браузер"),
                     QStringLiteral("<p><a href=\"/web/auth/goapp/demo\">Войти как demo и вернуться в "
                                    "приложение</a></p>")));
        }
        if (rest == QLatin1String("auth/goapp/demo")) {
            // Each visit logs the demo user in and puts the resulting pair into the link. The same
            // link goes into both the Location header and the page body.
            const auto pair = w.tokens.login(People::demoUsername);
            const QString link =
                QStringLiteral("vezo://auth?access=%1&refresh=%2")
                    .arg(QString::fromLatin1(pair.access), QString::fromLatin1(pair.refresh));
            Response response =
                Response::html(page(QStringLiteral("Готово"),
                                    QStringLiteral("<p><a href=\"%1\">Открыть приложение</a></p>").arg(link)),
                               302);
            response.headers.emplaceBack("Location", link.toUtf8());
            return response;
        }
        if (rest == QLatin1String("auth/email")) {
            // last() must not be called on an empty list, so before any mail is sent the page
            // shows an empty code.
            const QString code = w.mail.isEmpty() ? QString() : w.mail.last().code;
            return Response::html(page(
                QStringLiteral("Вход по почте"),
                QStringLiteral("<p>Последний отправленный код: <b>%1</b></p>").arg(code.toHtmlEscaped())));
        }
        // The rest of the address is escaped because page inserts its body unescaped.
        return Response::html(
            page(QStringLiteral("Сайт (стенд)"), QStringLiteral("<p>/%1</p>").arg(rest.toHtmlEscaped())));
    });

    r.get("/4k/anime/{id}", [&w](Context &c) {
        bool ok = false;
        const Anime *a = w.catalogue.find(c.intParam("id", &ok));
        if (!ok || !a)
            return Response::html(page(QStringLiteral("Не найдено"), {}), 404);
        return Response::html(
            page(a->russian.value_or(a->romaji), QStringLiteral("<p>4K-зеркало (стенд)</p>")));
    });
}

} // namespace standin
