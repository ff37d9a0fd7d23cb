/*
 * Finds and merges records by comparing one field of each as text. identity() maps a JSON value to
 * a type letter plus its content, and the lookup, the merges and sameValue() compare those texts,
 * so they agree on what counts as equal. The input arrays are left untouched; the merges return
 * new ones.
 */
#include "services/cache/recordmerge.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace vokarin::records {

namespace {

QJsonValue fieldOf(const QJsonValue &record, const QString &field)
{
    // A record that is not an object converts to an empty one, so it yields Undefined, just like
    // an object without the field.
    return record.toObject().value(field);
}

// One text per distinct value under sameValue, for set look-ups.
QString identity(const QJsonValue &value)
{
    // The leading letter keeps types apart: the number 1 gives "n1", the text "1" gives "s1".
    switch (value.type()) {
    case QJsonValue::Undefined:
        return QStringLiteral("u");
    case QJsonValue::Null:
        return QStringLiteral("z");
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("b1") : QStringLiteral("b0");
    case QJsonValue::Double: {
        // toInteger() returns its default for a number that is not whole, so two different
        // defaults tell a real 0 from a fallback: 5.0 gives 5 twice and so "n5", 2.5 gives 0 and 1
        // and goes on to "n2.5".
        const qint64 whole = value.toInteger(0);
        if (whole == value.toInteger(1))
            return QLatin1Char('n') + QString::number(whole);
        return QLatin1Char('n') + QString::number(value.toDouble(), 'g', 17);
    }
    case QJsonValue::String:
        return QLatin1Char('s') + value.toString();
    case QJsonValue::Array:
        return QLatin1Char('a') +
               QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QLatin1Char('o') +
               QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return {};
}

} // namespace

QJsonArray listOf(const std::optional<QJsonValue> &content)
{
    return content && content->isArray() ? content->toArray() : QJsonArray();
}

bool sameValue(const QJsonValue &a, const QJsonValue &b)
{
    return identity(a) == identity(b);
}

QJsonValue firstMatch(const QJsonArray &records, const QString &field, const QJsonValue &key)
{
    const QString wanted = identity(key);
    for (const auto &record : records) {
        if (identity(fieldOf(record, field)) == wanted)
            return record;
    }
    return QJsonValue(QJsonValue::Null);
}

QJsonArray replaced(const QJsonArray &records, const QJsonValue &record, const QString &field)
{
    // For a record without the field this is "u", so the entries that lack it too are dropped.
    const QString id = identity(fieldOf(record, field));
    QJsonArray result;
    for (const auto &entry : records) {
        if (identity(fieldOf(entry, field)) != id)
            result.append(entry);
    }
    result.append(record);
    return result;
}

QJsonArray withNew(const QJsonArray &records, const QJsonArray &incoming, const QString &field)
{
    // Filled from the old records alone. With ids 1, 2 held and 4, 2 incoming, the result is 4, 1,
    // 2.
    QSet<QString> held;
    held.reserve(records.size());
    for (const auto &entry : records)
        held.insert(identity(fieldOf(entry, field)));

    QJsonArray result;
    for (const auto &entry : incoming) {
        if (!held.contains(identity(fieldOf(entry, field))))
            result.append(entry);
    }
    for (const auto &entry : records)
        result.append(entry);
    return result;
}

} // namespace vokarin::records
