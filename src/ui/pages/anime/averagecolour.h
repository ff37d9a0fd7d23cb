#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QNetworkAccessManager;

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

/// The tint of the anime page: the average colour of its poster, measured
/// once the page's poster picture has loaded, and the two darker shades the
/// gradients are drawn with. The picture is read again through the engine's
/// network manager, whose disk cache already holds it, and decoded on a worker.
class PosterTint : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString colour READ colour NOTIFY colourChanged)
    Q_PROPERTY(bool hasColour READ hasColour NOTIFY colourChanged)
    Q_PROPERTY(QColor shade30 READ shade30 NOTIFY colourChanged)
    Q_PROPERTY(QColor shade33 READ shade33 NOTIFY colourChanged)

public:
    using QObject::QObject;

    /// "#rrggbb", or empty while there is none yet.
    QString colour() const { return m_colour; }
    bool hasColour() const { return !m_colour.isEmpty(); }
    QColor shade30() const { return darkenedColor(m_colour, 30); }
    QColor shade33() const { return darkenedColor(m_colour, 33); }

    /// Follows the poster picture: a new address drops the colour, and the
    /// first time the picture at an address has loaded it is measured.
    Q_INVOKABLE void follow(const QUrl &source, bool loaded);

Q_SIGNALS:
    void colourChanged();

private:
    static QCoro::Task<void> measureAsync(QPointer<PosterTint> self, QNetworkAccessManager *network,
                                          QUrl source);
    void setColour(const QString &colour);

    QUrl m_source;
    bool m_measuring = false;
    QString m_colour;
};

} // namespace vokarin
