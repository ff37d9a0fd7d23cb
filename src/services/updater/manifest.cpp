/*
 * Narrows the manifest's JSON to one platform's release, checking from the outside in: document,
 * version, platform entry, address, signature. The first check that fails writes its reason
 * through `error`, which must not be null, and ends the parse. On success `error` is left as it
 * was.
 */
#include "services/updater/manifest.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace vokarin {

std::optional<ReleaseManifest> ReleaseManifest::parse(const QByteArray &json, const QString &platformKey,
                                                      QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (!doc.isObject()) {
        *error = QStringLiteral("the update manifest is not a JSON object: %1").arg(parseError.errorString());
        return std::nullopt;
    }
    const QJsonObject root = doc.object();
    if (!root.value(QLatin1String("version")).isString()) {
        *error = QStringLiteral("the update manifest has no \"version\" text");
        return std::nullopt;
    }
    // A missing "platforms", or one that is not an object, becomes an empty object here, so it
    // ends in the same message as an absent platform.
    const QJsonValue entry = root.value(QLatin1String("platforms")).toObject().value(platformKey);
    if (!entry.isObject()) {
        *error = QStringLiteral(
                     "the platform \"%1\" was not found in the \"platforms\" object of the update manifest")
                     .arg(platformKey);
        return std::nullopt;
    }
    const QJsonObject platform = entry.toObject();
    // A text without a scheme, such as "files/app.deb", can be a valid QUrl but is relative, hence
    // both tests below. A missing "url" becomes empty text, which is not valid.
    const QUrl url(platform.value(QLatin1String("url")).toString(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) {
        *error =
            QStringLiteral("the \"%1\" entry of the update manifest has no valid \"url\"").arg(platformKey);
        return std::nullopt;
    }
    const auto signature =
        QByteArray::fromBase64Encoding(platform.value(QLatin1String("signature")).toString().toLatin1(),
                                       QByteArray::AbortOnBase64DecodingErrors);
    // A missing signature decodes without error to zero bytes, so emptiness is tested as well.
    if (!signature || signature.decoded.isEmpty()) {
        *error = QStringLiteral("the \"%1\" entry of the update manifest has no Base64 \"signature\"")
                     .arg(platformKey);
        return std::nullopt;
    }

    ReleaseManifest release;
    release.version = root.value(QLatin1String("version")).toString();
    // Notes and date are optional: when absent they stay empty and the release is still returned.
    release.notes = root.value(QLatin1String("notes")).toString();
    release.pubDate = root.value(QLatin1String("pub_date")).toString();
    release.url = url;
    release.signature = signature.decoded;
    return release;
}

} // namespace vokarin
