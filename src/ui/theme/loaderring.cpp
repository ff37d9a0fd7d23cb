#include "ui/theme/loaderring.h"

#include "ui/theme/paintednode.h"
#include "ui/theme/roundedshape.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPointer>
#include <QSGGeometryNode>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace vokarin {

namespace {

constexpr int turnMs = 1000;        // one turn
constexpr int revealMs = 2000;      // the arc from nothing to the full circle
constexpr double firstAngle = -135; // the top-left, where the arc starts
// The clock is read 25 times a second, a film's rate, which is smooth enough
// for a ring this small: a page whose rings wait on a service that is down
// (they turn until it answers) draws 25 frames a second instead of 60.
constexpr int tickMs = 40;
// The border: 5 px around the circle of `size`, drawn at half scale.
constexpr qreal halfBorder = 1.25;

} // namespace

// One clock and one ticker for every ring shown: rings shown together (the
// home page's four) read the same time at each tick and so change in the
// same frame, instead of asking for a frame each.
class LoaderRing::Clock : public QObject {
public:
    static Clock &instance()
    {
        static QPointer<Clock> clock;
        if (!clock)
            clock = new Clock(QCoreApplication::instance());
        return *clock;
    }

    // The time a ring joining now starts from.
    qint64 join(LoaderRing *ring)
    {
        if (m_rings.isEmpty()) {
            m_clock.start();
            m_now = 0;
            m_ticker.start();
        }
        m_rings.insert(ring);
        return m_now;
    }
    void leave(LoaderRing *ring)
    {
        m_rings.remove(ring);
        if (m_rings.isEmpty())
            m_ticker.stop();
    }
    [[nodiscard]] qint64 now() const { return m_now; }

private:
    explicit Clock(QObject *parent)
        : QObject(parent)
    {
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(tickMs);
        connect(&m_ticker, &QTimer::timeout, this, [this] {
            m_now = m_clock.elapsed();
            for (LoaderRing *ring : std::as_const(m_rings))
                ring->tick();
        });
    }

    QTimer m_ticker;
    QElapsedTimer m_clock;
    qint64 m_now = 0;
    QSet<LoaderRing *> m_rings;
};

LoaderRing::LoaderRing(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
    setImplicitSize(m_size / 2, m_size / 2);
}

LoaderRing::~LoaderRing()
{
    if (m_turning)
        Clock::instance().leave(this);
}

void LoaderRing::setSize(qreal size)
{
    if (qFuzzyCompare(m_size, size))
        return;
    m_size = size;
    setImplicitSize(size / 2, size / 2);
    follow();
    update();
    Q_EMIT sizeChanged();
}

void LoaderRing::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
    Q_EMIT colorChanged();
}

double LoaderRing::stepFor(qreal size)
{
    // The ring's outer edge, `size` / 4 from the centre, moves fastest.
    return size > 0 ? 180 / (std::numbers::pi * size / 4) : 0;
}

LoaderRing::Arc LoaderRing::at(qint64 ms, double step)
{
    const double turn = 360.0 * double(ms % turnMs) / turnMs;
    const double reveal = 360.0 * double(ms % revealMs) / revealMs;
    auto grid = [step](double angle) { return step > 0 ? std::floor(angle / step) * step : angle; };
    return {firstAngle + grid(turn), grid(reveal)};
}

void LoaderRing::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemVisibleHasChanged || change == ItemSceneChange)
        follow();
}

void LoaderRing::follow()
{
    const bool shown = isVisible() && window() && m_size > 0;
    if (shown == m_turning)
        return;
    m_turning = shown;
    if (shown) {
        // Every showing starts from nothing, as an animation would.
        m_start = Clock::instance().join(this);
        m_arc = at(0, stepFor(m_size));
        update();
    } else {
        Clock::instance().leave(this);
    }
}

void LoaderRing::tick()
{
    const Arc arc = at(Clock::instance().now() - m_start, stepFor(m_size));
    if (arc == m_arc)
        return;
    m_arc = arc;
    update();
}

QSGNode *LoaderRing::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    const qreal radius = m_size / 4 - halfBorder; // the middle of the drawn border
    if (m_arc.sweep <= 0 || radius <= 0 || m_color.alpha() == 0) {
        delete old;
        return nullptr;
    }
    const QPointF centre = boundingRect().center();

    if (PaintedNode::usedIn(window())) {
        auto *node = static_cast<PaintedNode *>(old);
        if (!node)
            node = new PaintedNode(window());
        const QRectF bounds(centre - QPointF(m_size / 4 + 1, m_size / 4 + 1),
                            QSizeF(m_size / 2 + 2, m_size / 2 + 2));
        node->set(bounds, [centre, radius, arc = m_arc, colour = m_color](QPainter &painter) {
            painter.setRenderHint(QPainter::Antialiasing);
            QPen pen(colour, 2 * halfBorder);
            pen.setCapStyle(Qt::FlatCap);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            // QPainter counts angles anticlockwise, in sixteenths of a degree.
            painter.drawArc(QRectF(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius)),
                            int(std::lround(-arc.start * 16)), int(std::lround(-arc.sweep * 16)));
        });
        return node;
    }

    // Across the border at each point of the arc: a clear fringe, the solid
    // border, a clear fringe (each fringe a pixel wide, centred on the edge,
    // antialiases it); at both ends a fringe a pixel long.
    const std::array<qreal, 4> across{radius + halfBorder + 0.5, radius + halfBorder - 0.5,
                                      radius - halfBorder + 0.5, radius - halfBorder - 0.5};
    const double sweep = m_arc.sweep * std::numbers::pi / 180;
    const double start = m_arc.start * std::numbers::pi / 180;
    const int segments = std::max(1, int(std::ceil(sweep * radius / 3)));
    const int samples = segments + 1;
    const int vertexCount = 4 * samples + 8;
    const int indexCount = 18 * segments + 2 * 18;
    QSGGeometryNode *node = outline::vertexNode(old, vertexCount, indexCount);
    QSGGeometry *geometry = node->geometry();

    const outline::Rgba solid = outline::premultiplied(m_color);
    const outline::Rgba clear{0, 0, 0, 0};
    auto *v = geometry->vertexDataAsColoredPoint2D();
    auto put = [&v](QPointF p, outline::Rgba c) { outline::put(v, p, c); };
    auto point = [&centre](double angle, qreal distance) {
        return centre + distance * QPointF(std::cos(angle), std::sin(angle));
    };
    for (int i = 0; i < samples; ++i) {
        const double angle = start + sweep * i / segments;
        for (int k = 0; k < 4; ++k)
            put(point(angle, across[std::size_t(k)]), k == 0 || k == 3 ? clear : solid);
    }
    // The end fringes: the first and last points moved a pixel along the arc.
    for (const auto &[angle, away] : {std::pair{start, -1.0}, std::pair{start + sweep, 1.0}}) {
        const QPointF along = away * QPointF(-std::sin(angle), std::cos(angle));
        for (int k = 0; k < 4; ++k)
            put(point(angle, across[std::size_t(k)]) + along, clear);
    }

    quint16 *index = geometry->indexDataAsUShort();
    auto quad = [&index](int a0, int a1, int b0, int b1) {
        for (int k : {a0, a1, b0, a1, b1, b0})
            *index++ = quint16(k);
    };
    auto strip = [&quad](int from, int to) {
        for (int k = 0; k < 3; ++k)
            quad(from + k, from + k + 1, to + k, to + k + 1);
    };
    for (int i = 0; i < segments; ++i)
        strip(4 * i, 4 * (i + 1));
    strip(4 * samples, 0);
    strip(4 * segments, 4 * samples + 4);
    return node;
}

} // namespace vokarin
