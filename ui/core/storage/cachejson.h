#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

namespace vokarin {

/// The text of a cache file: the value as JSON indented by two spaces, empty
/// arrays and objects written "[]" and "{}".
[[nodiscard]] QString toCacheJson(const QJsonValue &value);

/// Reads any JSON value, a lone number or text included. None when the text
/// is not JSON; `error` then says why.
[[nodiscard]] std::optional<QJsonValue> parseCacheJson(const QString &text, QString *error = nullptr);

} // namespace vokarin
