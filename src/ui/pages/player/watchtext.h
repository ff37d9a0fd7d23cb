#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

namespace vokarin {

/// A time in whole seconds, halves upward; 0 for what is not a number.
[[nodiscard]] qint64 roundedSecond(double seconds);

/// The save request's body: anime_id, number, translation (left out when
/// there is none), time, duration, in that order.
[[nodiscard]] QByteArray saveBody(const QJsonValue &anime, const QJsonValue &episode,
                                  const QJsonValue &translation, double position, double duration);

/// The events socket's message that tells friends what the user watches.
[[nodiscard]] QByteArray watchMessage(const QJsonValue &anime, const QJsonValue &episode,
                                      const QJsonValue &translation, double position);

/// The Discord presence while watching: "Смотрит " and the first 32
/// characters of the Russian title, " в 4К" for a 4K anime.
[[nodiscard]] QString watchingDetails(const QJsonValue &anime);
/// "{number} серия ({translation title})".
[[nodiscard]] QString watchingState(const QJsonValue &episode, const QJsonValue &translation);

} // namespace vokarin
