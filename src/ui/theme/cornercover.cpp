/*
 * Builds the scene graph node that fills the four corner areas lying between a rectangle and its
 * rounded outline. The bend and colour are checked first, so a cover with nothing to show gives up
 * its node. After that one of two paths runs: a painter callback when painted() holds, otherwise
 * coloured triangles written straight into the node's vertex and index buffers. Both paths use the
 * same limited bend, so they cover the same shape.
 */
#include "ui/theme/cornercover.h"

#include <QPainter>
#include <QPainterPath>
#include <QSGGeometryNode>

#include <algorithm>

namespace vokarin {

CornerCover::CornerCover(QQuickItem *parent)
    : RoundedShape(Qt::black, parent)
{
}

QSGNode *CornerCover::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    const QRectF area = boundingRect();
    // Two bends must fit along each side, so a radius of 20 on a 100 by 30 area becomes 15.
    const qreal bend = std::min({radius(), area.width() / 2, area.height() / 2});
    if (bend <= 0 || color().alpha() == 0) {
        // Returning null does not free the old node; the item has to delete it itself.
        delete old;
        return nullptr;
    }
    if (painted()) {
        return paintedNode(old, area, [area, bend, colour = color()](QPainter &painter) {
            QPainterPath corners;
            corners.addRect(area);
            QPainterPath rounded;
            rounded.addRoundedRect(area, bend, bend);
            painter.fillPath(corners.subtracted(rounded), colour);
        });
    }

    // Per corner: the corner point, fanned to an arc half a pixel outside the
    // curve (fully covered), and a fringe from there to an arc half a pixel
    // inside it (clear), which antialiases the curve.
    const int segments = outline::segmentsFor(bend);
    const int perCorner = segments + 1;
    const QList<QPointF> outer = outline::roundedRect(area, bend, 0.5, segments);
    const QList<QPointF> inner = outline::roundedRect(area, bend, -0.5, segments);
    const std::array<QPointF, 4> corners{area.topLeft(), area.topRight(), area.bottomRight(),
                                         area.bottomLeft()};

    // Each corner holds its point plus an outer and inner vertex per arc sample: 8 segments give 9
    // samples, 19 vertices a corner and 76 in all.
    const int vertexCount = 4 * (1 + 2 * perCorner);
    const int indexCount = 4 * 9 * segments;
    QSGGeometryNode *node = outline::vertexNode(old, vertexCount, indexCount);
    QSGGeometry *geometry = node->geometry();

    const outline::Rgba full = outline::premultiplied(color());
    auto *v = geometry->vertexDataAsColoredPoint2D();
    quint16 *index = geometry->indexDataAsUShort();
    auto put = [&v](QPointF p, outline::Rgba c) { outline::put(v, p, c); };
    // Near the ends of an arc the outer points fall up to half a pixel beyond the area; clamping
    // keeps the fill from spilling over its edges.
    auto inside = [&area](QPointF p) {
        return QPointF(std::clamp(p.x(), area.left(), area.right()),
                       std::clamp(p.y(), area.top(), area.bottom()));
    };
    for (int corner = 0; corner < 4; ++corner) {
        const auto base = quint16(corner * (1 + 2 * perCorner));
        put(corners[std::size_t(corner)], full);
        for (int i = 0; i < perCorner; ++i) {
            put(inside(outer.at(corner * perCorner + i)), full);
            put(inner.at(corner * perCorner + i), {0, 0, 0, 0});
        }
        for (int i = 0; i < segments; ++i) {
            // Outer and inner vertices alternate after the corner point, so o0 + 2 is the next
            // outer one. Each segment takes one fan triangle and two for the fringe, the 9 indices
            // counted above.
            const auto o0 = quint16(base + 1 + 2 * i), i0 = quint16(o0 + 1);
            const auto o1 = quint16(o0 + 2), i1 = quint16(o0 + 3);
            for (quint16 k : {base, o0, o1, o0, i0, o1, i0, i1, o1})
                *index++ = k;
        }
    }
    return node;
}

} // namespace vokarin
