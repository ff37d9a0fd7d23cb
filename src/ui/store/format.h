#pragma once

#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vokarin {

/// A number of seconds as a clock: "12:34", "01:00:00"; "~" for anything that
/// is not a non-negative number.
[[nodiscard]] QString formatTime(const QJsonValue &seconds);

/// A field of a record read as a number: a JSON number, or text that holds
/// one (spaces around it allowed); anything else, and a number too large to
/// hold, is 0. The service writes ids and episode numbers either way, and
/// page parameters carry whichever way they came.
[[nodiscard]] double numberOf(const QJsonValue &value);

/// Text helpers for the views.
class Format : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE static QString time(const QJsonValue &seconds) { return formatTime(seconds); }
    /// A record as compact JSON text, for screens that show one as it is.
    Q_INVOKABLE static QString json(const QJsonValue &value);
};

} // namespace vokarin
