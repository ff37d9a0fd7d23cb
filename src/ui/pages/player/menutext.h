#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <array>

namespace vokarin {

/// The speeds the settings menu offers, slowest first.
inline constexpr std::array<double, 6> menuSpeeds{0.25, 0.5, 1, 1.25, 1.5, 2};

/// A speed as the menu writes it: "0.25", "1.5", "2".
[[nodiscard]] QString speedText(double speed);

/// The upload marks of the panels, drawn in this order.
inline const QString ultraHdMark = QStringLiteral("4K");
inline const QString fullHdMark = QStringLiteral("1080p");

/// The marks of an episode in the translation titled `translationTitle`:
/// "4K" when `uploads` has an entry of quality 2160 for exactly this
/// translation, this episode's `number` and this episode's `anime_id`,
/// "1080p" for the same with 1080. Fields are compared as sent (a number
/// never equals text) and an absent field matches nothing.
[[nodiscard]] QStringList episodeMarks(const QJsonArray &uploads, const QJsonValue &episode,
                                       const QString &translationTitle);

/// The marks of a translation: "4K" when `uploads` has an entry of quality
/// 2160 in it for any episode, "1080p" for 1080.
[[nodiscard]] QStringList translationMarks(const QJsonArray &uploads, const QJsonValue &translation);

/// The uploads that can mark something in the translation titled `title`
/// (1080 and 2160 in it): the same marks as the whole list, found faster.
[[nodiscard]] QJsonArray markingUploads(const QJsonArray &uploads, const QString &title);

/// "Субтитры" for a translation whose `note` is "subtitles", else "Озвучка".
[[nodiscard]] QString translationKind(const QJsonValue &translation);

/// "{number} эпизод".
[[nodiscard]] QString episodeTitle(const QJsonValue &episode);
/// "{season} сезон"; empty when the episode names no season.
[[nodiscard]] QString seasonText(const QJsonValue &episode);

/// The source of `sources` the quality page marks: the one with the `src` of
/// `current` (two sources may share a quality); -1 when none has it.
[[nodiscard]] int markedSource(const QJsonArray &sources, const QJsonValue &current);

/// The entry the keyboard highlights after an arrow: `step` is +1 (down) or
/// -1 (up). With nothing highlighted yet (`current` -1) it starts at the
/// marked entry when there is one, else at the end the arrow points from;
/// it stops at the ends. -1 when there are no entries.
[[nodiscard]] int movedHighlight(int current, int count, int marked, int step);

} // namespace vokarin
