#pragma once

// numberOf, which the player's readers of records use throughout.
#include "ui/store/format.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace vokarin {

/// The translations of an episode record: its `translations` items each
/// carry one as `translation`; items without one are left out.
[[nodiscard]] QJsonArray episodeTranslations(const QJsonValue &episode);

/// The nearest whole second, halves upward.
[[nodiscard]] double wholeSecond(double seconds);

/// The first episode of `episodes` numbered one above `current` (none counts
/// as 0) that has a translation titled `translationTitle`; null when there is
/// none. A later number never stands in for a missing next one.
[[nodiscard]] QJsonValue nextEpisode(const QJsonValue &current, const QJsonArray &episodes,
                                     const QString &translationTitle);

/// The episode the player starts with: the saved one when `watchSave` is for
/// this anime (null when the list lacks it), otherwise the first of the list.
[[nodiscard]] QJsonValue defaultEpisode(const QJsonArray &episodes, const QJsonValue &anime,
                                        const QJsonValue &watchSave);

/// Where a resolved source of `episode` resumes: the saved time when
/// `watchSave` is for this anime and episode.
[[nodiscard]] std::optional<double> resumeTime(const QJsonValue &watchSave, const QJsonValue &anime,
                                               const QJsonValue &episode);

/// The footer's time: "загрузка..." until both values are known and above 0
/// and while buffering, else "position/duration" as clocks.
[[nodiscard]] QString playerTimeText(double position, double duration, bool buffering);

/// The small label of the settings button for a source: "HD", "4K" or empty.
[[nodiscard]] QString qualityBadge(const QJsonValue &source);

/// The timeline pointer's label at `seconds`: the clock, and the type of the
/// moment it falls in, as in "01:30 (opening)".
[[nodiscard]] QString timelineLabel(double seconds, const QJsonValue &skips);

/// What a released key does on the player screen.
enum class PlayerKey {
    None,
    ToggleFullscreen,
    LeaveFullscreen,
    TogglePlay,
    Back,
    Forward,
    VolumeUp,
    VolumeDown,
    Mute
};

/// `key` is Qt's key code, `text` what the key typed ("F" with Caps Lock,
/// "а" on a Russian layout).
[[nodiscard]] PlayerKey playerKey(int key, const QString &text);

} // namespace vokarin
