#pragma once

#include "ui/pages/animetext.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vokarin {

/// The watch button's label: "5 эп. (12:34)" with a save ("~" for a missing
/// time), "Смотреть" without one (a null or non-object save).
[[nodiscard]] QString watchLabel(const QJsonValue &save);

/// The page parameters the watch button sets before the player: `id` (0 when
/// the anime has none) and, with a save, `watch_save` from it.
[[nodiscard]] QJsonObject watchPageProps(const QJsonValue &anime, const QJsonValue &save);

/// The page parameters an episode row sets: playback of that episode from 0.
[[nodiscard]] QJsonObject episodePageProps(const QJsonValue &anime, const QJsonValue &episode);

/// The poster address through the CORS relay: the first "https://" removed.
[[nodiscard]] QString relayedPoster(const QString &relayUrl, const QJsonValue &anime);

/// True when the anime is banned and the country (any case) is restricted.
[[nodiscard]] bool regionBanned(const QJsonValue &anime, const QJsonValue &country);

/// The tag row: "4K" or "HD", the first two genre names joined by "/", and
/// the year part of `season`.
[[nodiscard]] QString qualityTag(const QJsonValue &anime);
[[nodiscard]] QString genresTag(const QJsonValue &anime);
[[nodiscard]] QString yearTag(const QJsonValue &anime);

/// The episode list's rows, in the order received: `position` (from 1),
/// `title` ("12 эпизод") and `detail` ("3 озвучек"; no number when the
/// episode has no translation list).
[[nodiscard]] QJsonArray episodeRows(const QJsonArray &episodes);

/// The same helpers for the anime page's view.
class AnimePageText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE static QString quality(const QJsonValue &anime) { return qualityTag(anime); }
    Q_INVOKABLE static QString genres(const QJsonValue &anime) { return genresTag(anime); }
    Q_INVOKABLE static QString year(const QJsonValue &anime) { return yearTag(anime); }
    Q_INVOKABLE static QString title(const QJsonValue &anime) { return AnimeText::title(anime); }
    Q_INVOKABLE static QString description(const QJsonValue &anime)
    {
        return cardDescription(anime.toObject());
    }
    /// Whether the notice replaces the buttons, for the store's internet info.
    Q_INVOKABLE static bool banned(const QJsonValue &anime, const QJsonValue &internetInfo)
    {
        return regionBanned(anime, internetInfo[QStringLiteral("country")]);
    }
    Q_INVOKABLE static QJsonArray episodes(const QJsonArray &list) { return episodeRows(list); }
};

} // namespace vokarin
