/*
 * Holds the radius and colour of rounded shapes and supplies the scene graph nodes that draw them.
 * A setter stores its value, requests a repaint with update() and signals the change. On the
 * software renderer a shape hands a paint callback to paintedNode(); otherwise it can size a node
 * with vertexNode() and fill it from roundedRect() and premultiplied().
 */
#include "ui/theme/roundedshape.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGVertexColorMaterial>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vokarin {

bool RoundedShape::painted() const
{
    return PaintedNode::usedIn(window());
}

QSGNode *RoundedShape::paintedNode(QSGNode *old, const QRectF &bounds, PaintedNode::Paint paint) const
{
    // The cast is unchecked: `old` must be null or a PaintedNode, not a node from vertexNode().
    auto *node = static_cast<PaintedNode *>(old);
    if (!node)
        node = new PaintedNode(window());
    // The callback stays in the node and runs later, at render time, so it must not refer to the
    // caller's locals.
    node->set(bounds, [paint = std::move(paint)](QPainter &painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        paint(painter);
    });
    return node;
}

RoundedShape::RoundedShape(QColor color, QQuickItem *parent)
    : QQuickItem(parent)
    , m_color(color)
{
    // Without this flag Qt Quick would not call updatePaintNode() for the item.
    setFlag(ItemHasContents);
}

void RoundedShape::setRadius(qreal radius)
{
    if (qFuzzyCompare(m_radius, radius))
        return;
    m_radius = radius;
    update();
    Q_EMIT radiusChanged();
}

void RoundedShape::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
    Q_EMIT colorChanged();
}

} // namespace vokarin

namespace vokarin::outline {

int segmentsFor(qreal radius)
{
    return std::clamp(int(std::ceil(radius * std::numbers::pi / 2 / 4)), 2, 32);
}

QList<QPointF> roundedRect(const QRectF &rect, qreal radius, qreal offset, int segments)
{
    const QRectF r = rect.adjusted(-offset, -offset, offset, offset);
    const qreal bend = std::max<qreal>(0, radius + offset);
    // Corner centres, and the angle at which each corner's arc starts (y down,
    // so clockwise on screen is increasing angle).
    const std::array<QPointF, 4> centres{
        QPointF(r.left() + bend, r.top() + bend), QPointF(r.right() - bend, r.top() + bend),
        QPointF(r.right() - bend, r.bottom() - bend), QPointF(r.left() + bend, r.bottom() - bend)};
    QList<QPointF> points;
    points.reserve(4 * (segments + 1));
    for (int corner = 0; corner < 4; ++corner) {
        const qreal start = std::numbers::pi * (1 + corner * 0.5);
        for (int i = 0; i <= segments; ++i) {
            const qreal angle = start + std::numbers::pi / 2 * i / segments;
            points.append(centres[std::size_t(corner)] + bend * QPointF(std::cos(angle), std::sin(angle)));
        }
    }
    return points;
}

Rgba premultiplied(const QColor &colour, qreal opacity)
{
    // The clamp keeps an opacity above 1 from overflowing the bytes. Opaque red at opacity 0.2
    // gives red 51 and alpha 51.
    const qreal a = std::clamp<qreal>(colour.alphaF() * opacity, 0, 1);
    auto channel = [a](qreal c) { return uchar(std::lround(255 * c * a)); };
    return {channel(colour.redF()), channel(colour.greenF()), channel(colour.blueF()),
            uchar(std::lround(255 * a))};
}

QSGGeometryNode *vertexNode(QSGNode *old, int vertexCount, int indexCount)
{
    auto *node = static_cast<QSGGeometryNode *>(old);
    if (!node) {
        node = new QSGGeometryNode;
        node->setMaterial(new QSGVertexColorMaterial);
        // The node deletes its material, and below its geometry, when it is deleted itself.
        node->setFlag(QSGNode::OwnsMaterial);
        auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), vertexCount,
                                         indexCount, QSGGeometry::UnsignedShortType);
        geometry->setDrawingMode(QSGGeometry::DrawTriangles);
        node->setGeometry(geometry);
        node->setFlag(QSGNode::OwnsGeometry);
    } else {
        // Earlier contents can't be relied on after this, so the caller writes every vertex and
        // index again.
        node->geometry()->allocate(vertexCount, indexCount);
    }
    node->markDirty(QSGNode::DirtyGeometry | QSGNode::DirtyMaterial);
    return node;
}

} // namespace vokarin::outline
