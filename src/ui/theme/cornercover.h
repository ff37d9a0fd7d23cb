#pragma once

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace vokarin {

/// Fills what of its area lies outside a rectangle with corners rounded by
/// `radius`, in `color`. Laid over a picture that sits on a plain backdrop of
/// that colour, it gives the picture rounded corners.
///
/// A mask (an opacity mask over the picture) would render the picture and
/// the mask into textures of their own and blend them at every frame; on a
/// software renderer a page of masked cards took a third of a second to show.
/// This is a little antialiased vertex geometry, drawn in the scene's own
/// batches.
class CornerCover : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit CornerCover(QQuickItem *parent = nullptr);

    [[nodiscard]] qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    [[nodiscard]] QColor color() const { return m_color; }
    void setColor(const QColor &color);

Q_SIGNALS:
    void radiusChanged();
    void colorChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    qreal m_radius = 0;
    QColor m_color = Qt::black;
};

} // namespace vokarin
