#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace vokarin {

/// The bytes of a cache file: the value as UTF-8 JSON indented by two spaces,
/// empty arrays and objects written "[]" and "{}".
[[nodiscard]] QByteArray toCacheJson(const QJsonValue &value);

/// Reads any JSON value from UTF-8 bytes, a lone number or text included.
/// None when the bytes are not JSON; `error` then says why.
[[nodiscard]] std::optional<QJsonValue> parseCacheJson(const QByteArray &utf8, QString *error = nullptr);

} // namespace vokarin
