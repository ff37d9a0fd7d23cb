#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vokarin {

/// The poster's average colour as "#rrggbb" (lower case): per channel the root
/// mean square over the pixels, weighted by each pixel's opacity, on a copy
/// whose longer side is 100 px (kept as it is when that would enlarge it or
/// bring a side under 10 px). "#000000" when the picture cannot be read.
[[nodiscard]] QString averageColour(const QImage &image);

/// "rgb(r, g, b)": each channel of "#rrggbb" less round(2.55 × percent)
/// (halves up), not below 0. Empty for an empty colour or a percent of 0.
[[nodiscard]] QString darkenColour(const QString &hex, int percent);

/// The same darkening as a colour the scene graph can draw; invalid when
/// `darkenColour` gives no colour.
[[nodiscard]] QColor darkenedColor(const QString &hex, int percent);

/// Reads the average colour of a loaded QML Image without blocking the UI
/// thread on anything but the already decoded picture.
class PosterColour : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    /// `image` is a decoded picture (from an Image item's grab or a provider).
    Q_INVOKABLE static QString ofImage(const QImage &image) { return averageColour(image); }
    Q_INVOKABLE static QColor darkened(const QString &hex, int percent) { return darkenedColor(hex, percent); }
    Q_INVOKABLE static QString darkenedText(const QString &hex, int percent) { return darkenColour(hex, percent); }
};

} // namespace vokarin
