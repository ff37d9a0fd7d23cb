/*
 * Turns JSON values into display text and plain numbers. Nothing here reports an error: input of
 * the wrong kind becomes a fixed fallback, "~" for times, 0 for numbers and "null" for text.
 */
#include "ui/store/format.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace vokarin {

QString formatTime(const QJsonValue &seconds)
{
    if (!seconds.isDouble())
        return QStringLiteral("~");
    const double value = seconds.toDouble();
    // A number past what a clock can count (a broken record) is no time either.
    if (!std::isfinite(value) || value < 0 || value >= double(std::numeric_limits<qint64>::max()))
        return QStringLiteral("~");
    // Callers pass whole seconds; a fraction is dropped rather than printed.
    const auto total = static_cast<qint64>(value);
    // 3725 seconds split into 1, 2 and 5 and print as "01:02:05"; 754 seconds have no hours and
    // print as "12:34".
    const qint64 hours = total / 3600;
    const qint64 minutes = (total % 3600) / 60;
    const qint64 secs = total % 60;
    QString out;
    // Two digits is a minimum, not a limit: 360000 seconds print as "100:00:00".
    if (hours > 0)
        out = QStringLiteral("%1:").arg(hours, 2, 10, QLatin1Char('0'));
    out += QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(secs, 2, 10, QLatin1Char('0'));
    return out;
}

double numberOf(const QJsonValue &value)
{
    double number = 0;
    if (value.isDouble()) {
        number = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        number = value.toString().trimmed().toDouble(&ok);
        if (!ok)
            number = 0;
    }
    // Text such as "nan" or "inf" converts with `ok` true, so this check is what turns it into 0.
    return std::isfinite(number) ? number : 0;
}

QString Format::json(const QJsonValue &value)
{
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    // A string on its own comes out bare; inside an object or array it keeps its JSON quotes and
    // escapes.
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble());
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Null and undefined both end here.
    return QStringLiteral("null");
}

} // namespace vokarin
