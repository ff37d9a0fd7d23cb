#include "ui/theme/softshadow.h"

#include <QSGGeometryNode>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace vokarin {

namespace {

// Where the rings lie, in standard deviations of the blur from the edge:
// enough for the profile to look smooth (within 2 % of the colour between
// them), few enough to stay cheap: a page shows a hundred shadows or more.
constexpr std::array<qreal, 4> rings{-1, 0, 1, 2.5};

// The blur's standard deviation. Under a pixel of blur the edge is still
// spread over one, so that it stays antialiased.
qreal deviation(qreal blur)
{
    return std::max<qreal>(blur, 1) / 2;
}

} // namespace

SoftShadow::SoftShadow(QQuickItem *parent)
    : RoundedShape(QColor(0, 0, 0, 0x60), parent)
{
}

void SoftShadow::setBlur(qreal blur)
{
    if (qFuzzyCompare(m_blur, blur))
        return;
    m_blur = blur;
    update();
    Q_EMIT blurChanged();
}

qreal SoftShadow::strength(qreal distance, qreal blur)
{
    // A straight edge blurred with a Gaussian of deviation blur / 2: the
    // share left at `distance` is 1 - Φ(distance / deviation).
    return 0.5 * std::erfc(distance / deviation(blur) / std::numbers::sqrt2);
}

QSGNode *SoftShadow::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    const QRectF area = boundingRect();
    const qreal halfSide = std::min(area.width(), area.height()) / 2;
    if (halfSide <= 0 || color().alpha() == 0) {
        delete old;
        return nullptr;
    }
    const qreal bend = std::clamp<qreal>(radius(), 0, halfSide);
    const qreal spread = deviation(m_blur);

    // Rings of the rounded outline at set distances from the edge, each in the
    // colour the blur leaves there, joined by strips; the innermost ring's
    // inside is filled from the centre (it shows through a translucent shape).
    // A blurred edge needs fewer points than a sharp one: one every 6 px.
    const int segments = std::max(2, outline::segmentsFor(bend + rings.back() * spread) / 2);
    const int perRing = 4 * (segments + 1);
    const int ringCount = int(rings.size());

    const int vertexCount = 1 + ringCount * perRing;
    const int indexCount = 3 * perRing + (ringCount - 1) * 6 * perRing;
    QSGGeometryNode *node = vertexNode(old, vertexCount, indexCount);
    QSGGeometry *geometry = node->geometry();

    auto *v = geometry->vertexDataAsColoredPoint2D();
    auto put = [&v](QPointF p, outline::Rgba c) { outline::put(v, p, c); };
    auto colourAt = [this](qreal distance) {
        return outline::premultiplied(color(), strength(distance, m_blur));
    };
    // A ring inside the shape stops at its middle line.
    auto distanceOf = [spread, halfSide](qreal ring) { return std::max(ring * spread, -halfSide); };
    put(area.center(), colourAt(distanceOf(rings.front())));
    for (qreal ring : rings) {
        const qreal distance = distanceOf(ring);
        const outline::Rgba c = colourAt(distance);
        for (const QPointF &p : outline::roundedRect(area, bend, distance, segments))
            put(p, c);
    }

    quint16 *index = geometry->indexDataAsUShort();
    auto at = [perRing](int ring, int i) { return quint16(1 + ring * perRing + (i % perRing)); };
    for (int i = 0; i < perRing; ++i) {
        *index++ = 0;
        *index++ = at(0, i);
        *index++ = at(0, i + 1);
    }
    for (int ring = 0; ring + 1 < ringCount; ++ring) {
        for (int i = 0; i < perRing; ++i) {
            for (quint16 k : {at(ring, i), at(ring + 1, i), at(ring, i + 1), at(ring, i + 1), at(ring + 1, i),
                              at(ring + 1, i + 1)})
                *index++ = k;
        }
    }
    return node;
}

} // namespace vokarin
