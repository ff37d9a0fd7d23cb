/*
 * Keeps a processed picture of another item and paints it where PaintedNode is in use. A change to
 * the source or to a property leads to copy(), which asks for an asynchronous grab; copied()
 * receives the result and show() blurs it, rounds it and stores it for updatePaintNode(). At most
 * one grab is under way, held in m_grab, and changes arriving meanwhile are folded into a single
 * further copy through m_again.
 */
#include "ui/theme/paintedcopy.h"

#include "ui/theme/paintednode.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickItemGrabResult>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vokarin {

namespace {

// One pass of the blur along rows (`vertical` false) or columns of a
// premultiplied image.
QImage pass(const QImage &in, const std::vector<double> &weights, bool vertical)
{
    // The weights hold 2 * radius + 1 entries with the centre tap in the middle, so 5 weights mean
    // a radius of 2.
    const int radius = int(weights.size() / 2);
    QImage out(in.size(), QImage::Format_ARGB32_Premultiplied);
    const int lines = vertical ? in.width() : in.height();
    const int length = vertical ? in.height() : in.width();
    auto pixel = [&in, vertical](int line, int i) {
        return vertical ? reinterpret_cast<const QRgb *>(in.constScanLine(i))[line]
                        : reinterpret_cast<const QRgb *>(in.constScanLine(line))[i];
    };
    for (int line = 0; line < lines; ++line) {
        for (int i = 0; i < length; ++i) {
            double a = 0, r = 0, g = 0, b = 0;
            for (int k = -radius; k <= radius; ++k) {
                // Positions past an end read the end pixel: with a radius of 2, pixel 0 is mixed
                // from pixels 0, 0, 0, 1 and 2. The weights therefore still add up to one at the
                // edges.
                const QRgb p = pixel(line, std::clamp(i + k, 0, length - 1));
                const double weight = weights[std::size_t(k + radius)];
                a += weight * qAlpha(p);
                r += weight * qRed(p);
                g += weight * qGreen(p);
                b += weight * qBlue(p);
            }
            auto channel = [](double v) { return std::clamp(int(std::lround(v)), 0, 255); };
            const int alpha = channel(a);
            // A premultiplied colour channel may not exceed its alpha, so each is capped after
            // rounding.
            const QRgb blended = qRgba(std::min(alpha, channel(r)), std::min(alpha, channel(g)),
                                       std::min(alpha, channel(b)), alpha);
            if (vertical)
                reinterpret_cast<QRgb *>(out.scanLine(i))[line] = blended;
            else
                reinterpret_cast<QRgb *>(out.scanLine(line))[i] = blended;
        }
    }
    return out;
}

} // namespace

PaintedCopy::PaintedCopy(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

PaintedCopy::~PaintedCopy() = default;

void PaintedCopy::setSource(QQuickItem *source)
{
    if (m_source == source)
        return;
    // Without this the previous source's size and visibility changes would go on triggering
    // copies.
    for (const QMetaObject::Connection &c : std::as_const(m_followed))
        disconnect(c);
    m_followed.clear();
    m_source = source;
    if (m_source) {
        m_followed << connect(m_source, &QQuickItem::widthChanged, this, &PaintedCopy::copy);
        m_followed << connect(m_source, &QQuickItem::heightChanged, this, &PaintedCopy::copy);
        m_followed << connect(m_source, &QQuickItem::visibleChanged, this, &PaintedCopy::copy);
    }
    copy();
    Q_EMIT sourceChanged();
}

void PaintedCopy::setRevision(const QVariant &revision)
{
    if (m_revision == revision)
        return;
    m_revision = revision;
    copy();
    Q_EMIT revisionChanged();
}

void PaintedCopy::setRadius(qreal radius)
{
    if (qFuzzyCompare(m_radius, radius))
        return;
    m_radius = radius;
    // Only the finished picture is kept, not the raw grab, so a new radius or blur needs the
    // source drawn again.
    copy();
    Q_EMIT radiusChanged();
}

void PaintedCopy::setBlurRadius(int radius)
{
    if (m_blurRadius == radius)
        return;
    m_blurRadius = radius;
    copy();
    Q_EMIT blurRadiusChanged();
}

void PaintedCopy::setDeviation(qreal deviation)
{
    if (qFuzzyCompare(m_deviation, deviation))
        return;
    m_deviation = deviation;
    copy();
    Q_EMIT deviationChanged();
}

void PaintedCopy::setReady(bool ready)
{
    if (m_ready == ready)
        return;
    m_ready = ready;
    Q_EMIT readyChanged();
}

void PaintedCopy::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    // Changes made while the item was hidden or outside a window were dropped by copy(), so a
    // fresh copy is asked for when it appears.
    if (change == ItemVisibleHasChanged || change == ItemSceneChange)
        copy();
}

// The source is drawn into an image on the window's next frame: one copy at
// a time, and one more when something changed while it was being made.
void PaintedCopy::copy()
{
    QQuickWindow *shownIn = window();
    // Leaving here keeps the last picture and ready as they are.
    if (!m_source || !shownIn || !isVisible() || !m_source->isVisible() || !PaintedNode::usedIn(shownIn))
        return;
    if (m_grab) {
        m_again = true;
        return;
    }
    // Whole pixels, as a picture of a fractional size is made: the copy is
    // then drawn at the source's size, scaled as the source would be.
    const qreal ratio = shownIn->effectiveDevicePixelRatio();
    // Rounded up so that no part of a pixel is lost: a width of 100.5 at a ratio of 1.5 is 150.75,
    // which makes 151 pixels.
    const QSize pixels(int(std::ceil(m_source->width() * ratio)), int(std::ceil(m_source->height() * ratio)));
    if (pixels.isEmpty()) {
        // An empty source has nothing to grab; this clears the old picture and turns ready off.
        show({}, {});
        return;
    }
    m_grab = m_source->grabToImage(pixels);
    m_grabbedSize = m_source->size();
    if (!m_grab) {
        // A window not shown yet: copied once it is.
        connect(shownIn, &QWindow::visibleChanged, this, &PaintedCopy::copy, Qt::SingleShotConnection);
        return;
    }
    connect(m_grab.data(), &QQuickItemGrabResult::ready, this, &PaintedCopy::copied);
}

void PaintedCopy::copied()
{
    const QImage image = m_grab->image();
    // The result goes once it has finished telling of itself.
    QMetaObject::invokeMethod(
        this, [done = std::move(m_grab)] {}, Qt::QueuedConnection);
    // m_grab must be empty before show() and the repeat below, since copy() takes a set m_grab to
    // mean a grab is still running and would only set m_again.
    m_grab.reset();
    show(image, m_grabbedSize);
    if (m_again) {
        m_again = false;
        copy();
    }
}

void PaintedCopy::show(QImage image, QSizeF size)
{
    // Blurring comes before rounding, so the corner curve stays sharp instead of being smeared by
    // the blur.
    if (!image.isNull() && m_blurRadius > 0 && m_deviation > 0)
        image = blurred(image, m_blurRadius, m_deviation);
    // The radius is in item units while the image is in device pixels: a radius of 8 on a source
    // 100 wide, grabbed 150 pixels wide, becomes 12.
    if (!image.isNull() && m_radius > 0 && !size.isEmpty())
        image = rounded(image, m_radius * image.width() / size.width());
    m_shown = image;
    m_shownSize = size;
    setReady(!m_shown.isNull());
    update();
}

QImage PaintedCopy::rounded(const QImage &image, qreal radius)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRectF area(0, 0, out.width(), out.height());
    const qreal bend = std::min({radius, area.width() / 2, area.height() / 2});
    if (bend <= 0)
        return out;
    QPainterPath corners;
    corners.addRect(area);
    QPainterPath curve;
    curve.addRoundedRect(area, bend, bend);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    // DestinationOut scales what is already there by one minus the alpha painted over it, so only
    // the opacity of the black counts. Opaque fill clears the corners, and the partly covered
    // pixels along the curve fade.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.fillPath(corners.subtracted(curve), Qt::black);
    painter.end();
    return out;
}

QImage PaintedCopy::blurred(const QImage &image, int radius, qreal deviation)
{
    const QImage premultiplied = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (radius <= 0 || deviation <= 0 || premultiplied.isNull())
        return premultiplied;
    // The Gaussian is sampled at whole pixels and divided by its total, so that flat areas keep
    // their brightness. A radius and deviation of 1 give about 0.61, 1 and 0.61, which become
    // 0.27, 0.45 and 0.27.
    std::vector<double> weights(std::size_t(2 * radius + 1));
    double total = 0;
    for (int k = -radius; k <= radius; ++k) {
        const double weight = std::exp(-(k * k) / (2 * deviation * deviation));
        weights[std::size_t(k + radius)] = weight;
        total += weight;
    }
    for (double &weight : weights)
        weight /= total;
    // A Gaussian separates into a row pass and a column pass: a radius of 10 reads 42 pixels for
    // each result instead of 441.
    return pass(pass(premultiplied, weights, false), weights, true);
}

QSGNode *PaintedCopy::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    if (m_shown.isNull() || m_shownSize.isEmpty() || !PaintedNode::usedIn(window())) {
        delete old;
        return nullptr;
    }
    // The cast holds because this method returns no other kind of node. The callback set below
    // captures the image and size by value, so it does not depend on the item's members.
    auto *node = static_cast<PaintedNode *>(old);
    if (!node)
        node = new PaintedNode(window());
    // At the size the source had: a picture of whole pixels is drawn as it
    // is, a fractional one scaled as the source would be.
    node->set(QRectF(QPointF(0, 0), m_shownSize), [image = m_shown, size = m_shownSize](QPainter &painter) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF(0, 0), size), image);
    });
    return node;
}

} // namespace vokarin
