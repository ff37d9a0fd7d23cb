#include "ui/theme/softshadow.h"

#include <QCache>
#include <QImage>
#include <QMutex>
#include <QPainter>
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

// The shadow as an image, for Qt Quick's software renderer: each pixel takes
// the profile's colour at its distance from the rounded outline, inside no
// deeper than the innermost ring, as the vertex rings are filled. Made once
// per size and look: a page's cards share one, and its tags a few.
QImage shadowImage(QSizeF size, qreal bend, qreal blur, const QColor &colour, int margin)
{
    static QMutex mutex;
    static QCache<QString, QImage> made(64);
    const QString key = QStringLiteral("%1 %2 %3 %4 %5")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(bend)
                            .arg(blur)
                            .arg(colour.rgba());
    const QMutexLocker lock(&mutex);
    if (const QImage *image = made.object(key))
        return *image;

    const QSize pixels(int(std::ceil(size.width())) + 2 * margin, int(std::ceil(size.height())) + 2 * margin);
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    const qreal halfW = size.width() / 2, halfH = size.height() / 2;
    const qreal deepest = std::max(-deviation(blur), -std::min(halfW, halfH));
    for (int y = 0; y < pixels.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        const qreal qy = std::abs(y + 0.5 - margin - halfH) - (halfH - bend);
        for (int x = 0; x < pixels.width(); ++x) {
            const qreal qx = std::abs(x + 0.5 - margin - halfW) - (halfW - bend);
            // The signed distance to the rounded outline.
            const qreal distance = std::hypot(std::max<qreal>(qx, 0), std::max<qreal>(qy, 0)) +
                                   std::min<qreal>(std::max(qx, qy), 0) - bend;
            const outline::Rgba c =
                outline::premultiplied(colour, SoftShadow::strength(std::max(distance, deepest), blur));
            row[x] = qRgba(c.r, c.g, c.b, c.a);
        }
    }
    made.insert(key, new QImage(image));
    return image;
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
    if (painted()) {
        const int margin = int(std::ceil(rings.back() * spread));
        const QImage image = shadowImage(area.size(), bend, m_blur, color(), margin);
        const QRectF bounds = area.adjusted(-margin, -margin, margin, margin);
        return paintedNode(
            old, bounds, [image, bounds](QPainter &painter) { painter.drawImage(bounds.topLeft(), image); });
    }

    // Rings of the rounded outline at set distances from the edge, each in the
    // colour the blur leaves there, joined by strips; the innermost ring's
    // inside is filled from the centre (it shows through a translucent shape).
    // A blurred edge needs fewer points than a sharp one: one every 6 px.
    const int segments = std::max(2, outline::segmentsFor(bend + rings.back() * spread) / 2);
    const int perRing = 4 * (segments + 1);
    const int ringCount = int(rings.size());

    const int vertexCount = 1 + ringCount * perRing;
    const int indexCount = 3 * perRing + (ringCount - 1) * 6 * perRing;
    QSGGeometryNode *node = outline::vertexNode(old, vertexCount, indexCount);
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
