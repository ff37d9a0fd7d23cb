// The update host, served on the TLS port only.
#include "routes.h"

#include "http/router.h"
#include "setup/assets.h"
#include "state/world.h"

namespace standin {

void addUpdateRoutes(Router &r, Services &s)
{
    World &w = s.world;
    UpdateKeys &keys = s.keys;

    r.get("/pcapp/{target}/{arch}/manifest.json", [&w, &keys](Context &c) {
        QString error;
        // The first request for a version writes and signs its file, so it takes longer than later
        // ones; a failure there becomes a 500 with the reason.
        const auto release = keys.release(w.update.version, &error);
        if (!release)
            return Response::error(500, error);
        // Joins the two path parts into the manifest key: "linux" and "x86_64" give
        // "linux-x86_64".
        const QString platform = c.param("target") + QLatin1Char('-') + c.param("arch");
        const QJsonObject entry{
            {"url", w.tlsBase + QStringLiteral("/pcapp/releases/") + release->fileName},
            {"signature", QString::fromLatin1(w.update.badSignature ? release->badSignatureBase64
                                                                    : release->signatureBase64)}};
        QJsonObject platforms;
        // Lists only a platform that other clients don't look for, so they find a newer version
        // without a download for themselves.
        if (w.update.omitPlatform) {
            platforms["darwin-aarch64"] = entry;
        } else {
            platforms[platform] = entry;
            platforms["windows-x86_64"] = entry;
        }
        return Response::json(QJsonObject{{"version", w.update.version},
                                          {"notes", w.update.notes},
                                          {"pub_date", w.update.pubDate},
                                          {"platforms", platforms}});
    });

    r.get("/pcapp/releases/{file}", [&keys](Context &c) {
        // The name is matched against releases already made, and the path comes from that record,
        // not from the URL.
        const auto release = keys.releaseFile(c.param("file"));
        if (!release)
            return Response::error(404, QStringLiteral("no such release file"));
        return Response::file(release->path, "application/octet-stream");
    });
}

} // namespace standin
