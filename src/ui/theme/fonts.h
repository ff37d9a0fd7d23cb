#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vokarin {

/// The families of the fonts shipped with the client, as Qt named them when
/// they were loaded (the icon font's family name carries its optical size, so
/// it is looked up rather than written down).
class Fonts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QString menu READ menu CONSTANT)
    Q_PROPERTY(QString icons READ icons CONSTANT)
public:
    using QObject::QObject;

    /// Registers the shipped fonts with the application; call once at start,
    /// after the application object exists. Returns false when one failed.
    static bool load();

    [[nodiscard]] QString text() const;
    [[nodiscard]] QString menu() const;
    [[nodiscard]] QString icons() const;
};

} // namespace vokarin
