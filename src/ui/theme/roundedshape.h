#pragma once

#include "ui/theme/paintednode.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QQuickItem>
#include <QRectF>
#include <QSGGeometry>
#include <QtQml/qqmlregistration.h>

class QSGGeometryNode;

namespace vokarin {

/// What the shapes drawn as vertex geometry around a rounded outline share:
/// the outline's corner `radius`, their `color`, and a node of vertex-coloured
/// triangles that the scene batches with its neighbours.
class RoundedShape : public QQuickItem {
    Q_OBJECT
    QML_ANONYMOUS

    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit RoundedShape(QColor color, QQuickItem *parent = nullptr);

    [[nodiscard]] qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    [[nodiscard]] QColor color() const { return m_color; }
    void setColor(const QColor &color);

Q_SIGNALS:
    void radiusChanged();
    void colorChanged();

protected:
    /// Whether the window draws with Qt Quick's software renderer: the shape
    /// is then a `paintedNode`.
    [[nodiscard]] bool painted() const;
    /// `old` (or a new node) painting `paint` within `bounds`.
    [[nodiscard]] QSGNode *paintedNode(QSGNode *old, const QRectF &bounds, PaintedNode::Paint paint) const;

private:
    qreal m_radius = 0;
    QColor m_color;
};

} // namespace vokarin

namespace vokarin::outline {

/// Points per quarter circle of `radius`: about one every 4 px, at least 2.
[[nodiscard]] int segmentsFor(qreal radius);

/// The outline of `rect` with corners rounded by `radius`, moved outwards by
/// `offset` (inwards when negative) around the same corner centres: the rect
/// grows by `offset` on every side and the corners' radius by the same.
/// Clockwise from the top-left corner's left end; each corner gives
/// `segments` + 1 points, in the order top-left, top-right, bottom-right,
/// bottom-left. A radius that the offset takes below 0 leaves sharp corners.
[[nodiscard]] QList<QPointF> roundedRect(const QRectF &rect, qreal radius, qreal offset, int segments);

/// `colour` as a vertex colour: premultiplied 8-bit RGBA scaled by `opacity`.
struct Rgba {
    uchar r, g, b, a;
};
[[nodiscard]] Rgba premultiplied(const QColor &colour, qreal opacity = 1);

/// `old` (or a new node) holding room for `vertexCount` coloured points and
/// `indexCount` indices of triangles, in vertex colours the scene batches.
[[nodiscard]] QSGGeometryNode *vertexNode(QSGNode *old, int vertexCount, int indexCount);

/// Writes one coloured point at `v` and moves on to the next.
inline void put(QSGGeometry::ColoredPoint2D *&v, QPointF p, Rgba c)
{
    v->set(float(p.x()), float(p.y()), c.r, c.g, c.b, c.a);
    ++v;
}

} // namespace vokarin::outline
