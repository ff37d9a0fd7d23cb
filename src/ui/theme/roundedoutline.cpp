/*
 * Computes rounded outlines as lists of points and turns colours into premultiplied bytes for
 * vertices. The functions share no state: a caller picks a segment count, for which segmentsFor()
 * suggests one that suits the radius, and passes it to roundedRect().
 */
#include "ui/theme/roundedoutline.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vokarin::outline {

int segmentsFor(qreal radius)
{
    // A radius of 10 has an arc of 15.7 px, which gives 3.9, rounded up to 4 segments.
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
            // Both ends of the arc are included, so the straight edges are simply the gaps between
            // corners. `segments` must be above 0, as it divides here.
            const qreal angle = start + std::numbers::pi / 2 * i / segments;
            points.append(centres[std::size_t(corner)] + bend * QPointF(std::cos(angle), std::sin(angle)));
        }
    }
    return points;
}

Rgba premultiplied(const QColor &colour, qreal opacity)
{
    const qreal a = std::clamp<qreal>(colour.alphaF() * opacity, 0, 1);
    auto channel = [a](qreal c) { return uchar(std::lround(255 * c * a)); };
    return {channel(colour.redF()), channel(colour.greenF()), channel(colour.blueF()),
            uchar(std::lround(255 * a))};
}

} // namespace vokarin::outline
