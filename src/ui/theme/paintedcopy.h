#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QSharedPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QQuickItemGrabResult;

namespace vokarin {

/// What `source` shows, as an image with its corners rounded by `radius`
/// and blurred by a Gaussian of `deviation` pixels over `blurRadius` pixels
/// either way, painted on Qt Quick's software renderer. Lay it over the
/// source and give the source opacity 0 there: its own opacity is not part
/// of the copy.
///
/// The software renderer draws no masks or shader effects. The copy is made
/// once per change of the source's size or `revision` (a picture loaded,
/// texts changed): the source is drawn into an image, rounded and blurred
/// once, and every frame after that only draws the image. Where the window
/// draws otherwise (OpenGL, which has masks and effects) it makes and draws
/// nothing.
class PaintedCopy : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QQuickItem *source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QVariant revision READ revision WRITE setRevision NOTIFY revisionChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(int blurRadius READ blurRadius WRITE setBlurRadius NOTIFY blurRadiusChanged)
    Q_PROPERTY(qreal deviation READ deviation WRITE setDeviation NOTIFY deviationChanged)
    /// A copy of the source is shown.
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)

public:
    explicit PaintedCopy(QQuickItem *parent = nullptr);
    ~PaintedCopy() override;

    [[nodiscard]] QQuickItem *source() const { return m_source; }
    void setSource(QQuickItem *source);
    [[nodiscard]] QVariant revision() const { return m_revision; }
    void setRevision(const QVariant &revision);
    [[nodiscard]] qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    [[nodiscard]] int blurRadius() const { return m_blurRadius; }
    void setBlurRadius(int radius);
    [[nodiscard]] qreal deviation() const { return m_deviation; }
    void setDeviation(qreal deviation);
    [[nodiscard]] bool ready() const { return m_ready; }

    /// `image` with what lies outside a rectangle of its size with corners
    /// rounded by `radius` made transparent (antialiased along the curve).
    [[nodiscard]] static QImage rounded(const QImage &image, qreal radius);
    /// `image` blurred by a Gaussian of `deviation` over `radius` pixels
    /// either way, each pass normalised over its taps; beyond the edges the
    /// edge pixels repeat, as the blur effect it stands in for reads them.
    [[nodiscard]] static QImage blurred(const QImage &image, int radius, qreal deviation);

Q_SIGNALS:
    void sourceChanged();
    void revisionChanged();
    void radiusChanged();
    void blurRadiusChanged();
    void deviationChanged();
    void readyChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void copy();
    void copied();
    // Shows `image`, the source as it was drawn at `size`, rounded and
    // blurred.
    void show(QImage image, QSizeF size);
    void setReady(bool ready);

    QPointer<QQuickItem> m_source;
    QList<QMetaObject::Connection> m_followed;
    QVariant m_revision;
    qreal m_radius = 0;
    int m_blurRadius = 0;
    qreal m_deviation = 0;
    bool m_ready = false;

    QSharedPointer<QQuickItemGrabResult> m_grab;
    QSizeF m_grabbedSize; // the source's size when the copy on its way was asked for
    // A change came while a copy was being made: copy again after it.
    bool m_again = false;
    QImage m_shown; // rounded and blurred: what is painted
    QSizeF m_shownSize;
};

} // namespace vokarin
