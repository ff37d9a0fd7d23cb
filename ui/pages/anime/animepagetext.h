#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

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

} // namespace vokarin
