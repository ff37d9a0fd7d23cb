#pragma once

// Two pictures of one screen compared tile by tile, outside the regions left
// out.
//
// A pixel of either picture agrees with the other when the other draws its
// colour, or a blend of two of its colours, within one pixel of it: an
// antialiased edge drawn half a pixel apart agrees. Where both pictures show
// an edge or a line around the pixel, it also agrees when two neighbouring
// pixels hold as much colour in both: a thin line drawn on one pixel or
// across two at half strength. A corner left square, or a line drawn past a
// corner where the other picture is plain, does not agree.
//
// A tile differs when several of its pixels differ clearly (a corner, a
// stray line, a shape not drawn) or when all of it differs a little (a
// shadow or a blur missing).

#include <QImage>
#include <QList>
#include <QPainter>
#include <QRect>
#include <QString>

#include <algorithm>
#include <cstdlib>

namespace looktest {

struct LeftOut {
    QString why;
    QRect rect;
};

struct Tolerance {
    /// Side of a tile in pixels.
    int tile = 16;
    /// A pixel differs clearly when a channel differs by more than this.
    int clear = 40;
    /// Pixels that may differ clearly in a tile.
    int clearPixels = 4;
    /// Mean difference of a tile's pixels, in levels, beyond which the
    /// whole tile differs.
    double mean = 8;
    /// Around a plain pixel no channel varies by this much.
    int plain = 24;
};

struct TileDifference {
    QRect tile;
    int clearPixels = 0;
    double mean = 0;
};

struct Comparison {
    QList<TileDifference> differing;
    /// The difference, four times as strong, in grey; what was left out in
    /// blue, differing tiles framed in red.
    QImage picture;
};

namespace detail {

inline QRgb at(const QImage &image, int x, int y)
{
    return reinterpret_cast<const QRgb *>(image.constScanLine(y))[x];
}

inline int distance(QRgb a, QRgb b)
{
    return std::max(
        {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// How far `colour` is from the line between `from` and `to`: from a blend
// of the two, as an antialiased edge between them draws.
inline int fromBlend(QRgb colour, QRgb from, QRgb to)
{
    const double d[3] = {double(qRed(to) - qRed(from)), double(qGreen(to) - qGreen(from)),
                         double(qBlue(to) - qBlue(from))};
    const double p[3] = {double(qRed(colour) - qRed(from)), double(qGreen(colour) - qGreen(from)),
                         double(qBlue(colour) - qBlue(from))};
    const double length = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const double t =
        length > 0 ? std::clamp((p[0] * d[0] + p[1] * d[1] + p[2] * d[2]) / length, 0.0, 1.0) : 0;
    return int(std::max({std::abs(p[0] - t * d[0]), std::abs(p[1] - t * d[1]), std::abs(p[2] - t * d[2])}));
}

// The colours of `image` within one pixel of (x, y).
struct Around {
    QRgb colours[9];
    int count = 0;
    Around(const QImage &image, int x, int y)
    {
        for (int yy = std::max(0, y - 1); yy <= std::min(image.height() - 1, y + 1); ++yy)
            for (int xx = std::max(0, x - 1); xx <= std::min(image.width() - 1, x + 1); ++xx)
                colours[count++] = at(image, xx, yy);
    }
    [[nodiscard]] bool plain(int tolerance) const
    {
        int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
        for (int i = 0; i < count; ++i) {
            const int c[3] = {qRed(colours[i]), qGreen(colours[i]), qBlue(colours[i])};
            for (int k = 0; k < 3; ++k) {
                low[k] = std::min(low[k], c[k]);
                high[k] = std::max(high[k], c[k]);
            }
        }
        return std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]}) < tolerance;
    }
    // How far `colour` is from these colours or a blend of two of them.
    [[nodiscard]] int nearest(QRgb colour, int enough) const
    {
        int best = 255;
        for (int i = 0; i < count; ++i)
            best = std::min(best, distance(colour, colours[i]));
        for (int i = 0; i < count && best > enough; ++i)
            for (int j = i + 1; j < count && best > enough; ++j)
                best = std::min(best, fromBlend(colour, colours[i], colours[j]));
        return best;
    }
};

// The least difference between the two pictures' sums of (x, y) and one of
// its four neighbours, per pixel.
inline int pairs(const QImage &a, const QImage &b, int x, int y)
{
    static constexpr int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    int best = 255;
    const QRgb a0 = at(a, x, y), b0 = at(b, x, y);
    for (const auto &step : steps) {
        const int xx = x + step[0], yy = y + step[1];
        if (xx < 0 || yy < 0 || xx >= a.width() || yy >= a.height())
            continue;
        const QRgb a1 = at(a, xx, yy), b1 = at(b, xx, yy);
        const int d = std::max({std::abs(qRed(a0) + qRed(a1) - qRed(b0) - qRed(b1)),
                                std::abs(qGreen(a0) + qGreen(a1) - qGreen(b0) - qGreen(b1)),
                                std::abs(qBlue(a0) + qBlue(a1) - qBlue(b0) - qBlue(b1))});
        best = std::min(best, d / 2);
    }
    return best;
}

// How much the pictures differ at (x, y).
inline int difference(const QImage &a, const QImage &b, int x, int y, const Tolerance &tolerance)
{
    if (at(a, x, y) == at(b, x, y))
        return 0;
    const Around aroundA(a, x, y), aroundB(b, x, y);
    int most = std::max(aroundB.nearest(at(a, x, y), tolerance.clear),
                        aroundA.nearest(at(b, x, y), tolerance.clear));
    if (most > 0 && !aroundA.plain(tolerance.plain) && !aroundB.plain(tolerance.plain))
        most = std::min(most, pairs(a, b, x, y));
    return most;
}

} // namespace detail

[[nodiscard]] inline Comparison compare(const QImage &first, const QImage &second,
                                        const QList<LeftOut> &leftOut, const Tolerance &tolerance = {})
{
    const QImage a = first.convertToFormat(QImage::Format_RGB32);
    const QImage b = second.convertToFormat(QImage::Format_RGB32);
    Comparison result;
    result.picture = QImage(a.size(), QImage::Format_RGB32);
    result.picture.fill(Qt::black);
    QImage skipped(a.size(), QImage::Format_Grayscale8);
    skipped.fill(0);
    {
        QPainter painter(&skipped);
        for (const LeftOut &region : leftOut)
            painter.fillRect(region.rect, Qt::white);
    }

    for (int ty = 0; ty < a.height(); ty += tolerance.tile) {
        for (int tx = 0; tx < a.width(); tx += tolerance.tile) {
            const QRect tile = QRect(tx, ty, tolerance.tile, tolerance.tile).intersected(a.rect());
            TileDifference d{tile};
            qint64 sum = 0;
            int compared = 0;
            for (int y = tile.top(); y <= tile.bottom(); ++y) {
                const uchar *left = skipped.constScanLine(y);
                auto *shown = reinterpret_cast<QRgb *>(result.picture.scanLine(y));
                for (int x = tile.left(); x <= tile.right(); ++x) {
                    if (left[x]) {
                        shown[x] = qRgb(0, 0, 96);
                        continue;
                    }
                    const int most = detail::difference(a, b, x, y, tolerance);
                    sum += most;
                    ++compared;
                    if (most > tolerance.clear)
                        ++d.clearPixels;
                    const int grey = std::min(255, 4 * most);
                    shown[x] = qRgb(grey, grey, grey);
                }
            }
            if (compared == 0)
                continue;
            d.mean = double(sum) / compared;
            if (d.clearPixels > tolerance.clearPixels || d.mean > tolerance.mean)
                result.differing << d;
        }
    }
    QPainter painter(&result.picture);
    painter.setPen(QColor(255, 0, 0));
    for (const TileDifference &d : std::as_const(result.differing))
        painter.drawRect(d.tile.adjusted(0, 0, -1, -1));
    return result;
}

} // namespace looktest
