#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <QString>

#include <optional>

// The merge rules of the record caches, as plain functions over the file's
// list. Every identifier stays once in a file as long as only these write it.
namespace vokarin::records {

/// The file's list: its content when that is an array, else an empty one.
[[nodiscard]] QJsonArray listOf(const std::optional<QJsonValue> &content);

/// Strict equality of two field values; a whole number equals the same
/// number written with a fraction, a number never equals a text.
[[nodiscard]] bool sameValue(const QJsonValue &a, const QJsonValue &b);

/// The first record whose `field` equals `key`; null when there is none.
[[nodiscard]] QJsonValue firstMatch(const QJsonArray &records, const QString &field, const QJsonValue &key);

/// Refreshes one record: every entry with its `field` goes, the record is
/// appended at the end.
[[nodiscard]] QJsonArray replaced(const QJsonArray &records, const QJsonValue &record, const QString &field);

/// Adds only what the list does not hold yet: the entries of `incoming` whose
/// `field` no record has (in their order, repeats kept), then every record.
[[nodiscard]] QJsonArray withNew(const QJsonArray &records, const QJsonArray &incoming, const QString &field);

} // namespace vokarin::records
