#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>

class QSGGeometry;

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

} // namespace vokarin::outline
