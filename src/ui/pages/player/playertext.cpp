/*
 * Turns the player's JSON records, times and keys into the choices and texts the screen works
 * with. The functions keep no state and report nothing found as a null value, an empty string or
 * `std::nullopt`. Choosing the opening episode and resuming share one test that a watch save
 * belongs to the anime, and times go through the same rounding before they are formatted.
 */
#include "ui/pages/player/playertext.h"

#include "ui/pages/player/skipoffering.h"
#include "ui/store/format.h"

#include <Qt>

#include <algorithm>
#include <cmath>

namespace vokarin {

namespace {

const QString kTranslations = QStringLiteral("translations");
const QString kNumber = QStringLiteral("number");
const QString kTitle = QStringLiteral("title");

// The match is exact; a translation without a title never matches, not even an empty `title`,
// because an undefined JSON value differs from a string.
bool hasTranslation(const QJsonValue &episode, const QString &title)
{
    const QJsonArray translations = episodeTranslations(episode);
    return std::any_of(translations.begin(), translations.end(),
                       [&](const QJsonValue &t) { return t[kTitle] == QJsonValue(title); });
}

// A watch save's numbers, absent or not numbers counting as 0.
bool saveIsFor(const QJsonValue &watchSave, const QJsonValue &anime)
{
    // Without the object check, a missing save and an anime without an id would both count as 0
    // and match.
    return watchSave.isObject() &&
           numberOf(watchSave[QStringLiteral("animeId")]) == numberOf(anime[QStringLiteral("id")]);
}

} // namespace

QJsonArray episodeTranslations(const QJsonValue &episode)
{
    QJsonArray list;
    for (const QJsonValue &item : episode[kTranslations].toArray()) {
        const QJsonValue translation = item[QStringLiteral("translation")];
        if (translation.isObject())
            list.append(translation);
    }
    return list;
}

double wholeSecond(double seconds)
{
    // Halves go up: 12.5 becomes 13, and -0.5 becomes 0 where std::round would give -1.
    return std::floor(seconds + 0.5);
}

QJsonValue nextEpisode(const QJsonValue &current, const QJsonArray &episodes, const QString &translationTitle)
{
    // With episode 3 playing only number 4 qualifies: if no entry numbered 4 has the translation,
    // the result is null even when 5 has it.
    const double wanted = numberOf(current[kNumber]) + 1;
    for (const QJsonValue &episode : episodes) {
        if (episode.isObject() && numberOf(episode[kNumber]) == wanted &&
            hasTranslation(episode, translationTitle))
            return episode;
    }
    return {};
}

QJsonValue defaultEpisode(const QJsonArray &episodes, const QJsonValue &anime, const QJsonValue &watchSave)
{
    if (!saveIsFor(watchSave, anime))
        return episodes.isEmpty() || !episodes.first().isObject() ? QJsonValue() : episodes.first();
    const double animeId = numberOf(watchSave[QStringLiteral("animeId")]);
    const double number = numberOf(watchSave[QStringLiteral("episode")]);
    // A save for this anime decides alone: when its episode is not in the list the result is null,
    // not the first episode.
    for (const QJsonValue &episode : episodes) {
        if (episode.isObject() && numberOf(episode[kNumber]) == number &&
            numberOf(episode[QStringLiteral("anime_id")]) == animeId)
            return episode;
    }
    return {};
}

std::optional<double> resumeTime(const QJsonValue &watchSave, const QJsonValue &anime,
                                 const QJsonValue &episode)
{
    if (!saveIsFor(watchSave, anime) ||
        numberOf(watchSave[QStringLiteral("episode")]) != numberOf(episode[kNumber]))
        return std::nullopt;
    return numberOf(watchSave[QStringLiteral("time")]);
}

QString playerTimeText(double position, double duration, bool buffering)
{
    // Zero counts as unknown as well, so the loading text also stands at position 0.
    const auto unknown = [](double v) { return std::isnan(v) || v == 0; };
    if (buffering || unknown(position) || unknown(duration))
        return QStringLiteral("загрузка...");
    return formatTime(wholeSecond(position)) + QLatin1Char('/') + formatTime(wholeSecond(duration));
}

QString qualityBadge(const QJsonValue &source)
{
    const double quality = numberOf(source[QStringLiteral("quality")]);
    // Only these exact values earn a badge; 480 or 1440, like a missing quality, gives an empty
    // string.
    if (quality == 720 || quality == 1080)
        return QStringLiteral("HD");
    if (quality == 2160)
        return QStringLiteral("4K");
    return {};
}

QString timelineLabel(double seconds, const QJsonValue &skips)
{
    // Rounded before the lookup, so the moment named is the one at the second shown: 89.5 is both
    // shown and searched as 90.
    const double at = wholeSecond(seconds);
    QString label = formatTime(at);
    if (const QJsonValue moment = findSkipAt(at, skips.toArray()); moment.isObject())
        label += QStringLiteral(" (") + moment[QStringLiteral("momentType")].toString() + QLatin1Char(')');
    return label;
}

PlayerKey playerKey(int key, const QString &text)
{
    const QString name = text.toLower();
    // The letters by what they type, so that Caps Lock and the Russian
    // layout's "а" on the same key count; the others by their key.
    if (name == QLatin1String("f") || name == QStringLiteral("а"))
        return PlayerKey::ToggleFullscreen;
    if (name == QLatin1String("m"))
        return PlayerKey::Mute;
    switch (key) {
    case Qt::Key_Escape:
        return PlayerKey::LeaveFullscreen;
    case Qt::Key_Space:
        return PlayerKey::TogglePlay;
    case Qt::Key_Left:
        return PlayerKey::Back;
    case Qt::Key_Right:
        return PlayerKey::Forward;
    case Qt::Key_Up:
        return PlayerKey::VolumeUp;
    case Qt::Key_Down:
        return PlayerKey::VolumeDown;
    default:
        return PlayerKey::None;
    }
}

} // namespace vokarin
