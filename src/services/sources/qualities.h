#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <optional>

namespace vokarin {

/// 240,360 "Низкое"; 480 "Среднее"; 576,720 "Хорошее"; 1080 "Высокое"; 1440 "Ультра";
/// 2160 "Ультра-эпическое"; any other value: the number in decimal ("900").
[[nodiscard]] QString qualityName(int quality);

/// "1080p".
[[nodiscard]] QString qualityLabel(int quality);

/// A source's `quality` as a whole number: a JSON number, or text holding one; anything else 0.
/// A number with a fraction loses it (720.5 → 720).
[[nodiscard]] int qualityOf(const QJsonValue &source);

/// Translation order: the four preferred titles are the secondary source name, "Studio Band",
/// "ТО Дубляжная", "AniDUB" (exact, case-sensitive match of the record's `title`). A preferred
/// translation comes before one that is not; otherwise equal. Returns true when `a` goes before `b`.
[[nodiscard]] bool translationBefore(const QJsonValue &a, const QJsonValue &b, const QString &secondaryName);

/// The list stably sorted by translationBefore (equal ones keep the service's order).
[[nodiscard]] QJsonArray orderTranslations(QJsonArray translations, const QString &secondaryName);

/// Stable sort by descending qualityOf (the player's default pick is the first).
[[nodiscard]] QJsonArray byDescendingQuality(QJsonArray sources);

/// What of a provider's `src` may reach the media engine: "only_auth" as is; an http or https
/// URL with a host; a scheme-relative "//host/…" read as "https://host/…". Anything else
/// (file:, av:, lavfi:, edl://, data:, a bare path, "memory://", text with newlines, empty) → nullopt.
[[nodiscard]] std::optional<QString> playableSource(const QString &src);
/// An http or https address with a host: the only kind the media engine is given.
[[nodiscard]] bool isWebAddress(const QUrl &url);

} // namespace vokarin
