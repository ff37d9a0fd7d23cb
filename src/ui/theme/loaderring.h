#pragma once

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace vokarin {

/// The spinning ring shown while something loads: a circle of `size`
/// (drawn at half of it, `size` / 2 across) with a 5 px border in `color`
/// (2.5 px drawn), turning once a second while its arc is revealed clockwise
/// from the top-left over two seconds, then again from nothing.
///
/// A QML animation of a shape redraws the window at every frame, and a
/// shape's layer renders offscreen at each; on Qt Quick's software renderer
/// the layered shape was not even seen. Here the ring's state is worked out
/// on a clock and changes only when an end of its arc has moved by a pixel,
/// so frames come only as often as the ring looks different; it is painted
/// directly on the software renderer and drawn as a little vertex geometry
/// elsewhere. All rings shown read one clock, so that rings shown together
/// change in the same frames; a ring not shown leaves it, and the clock stops
/// with the last.
class LoaderRing : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit LoaderRing(QQuickItem *parent = nullptr);
    ~LoaderRing() override;

    [[nodiscard]] qreal size() const { return m_size; }
    void setSize(qreal size);
    [[nodiscard]] QColor color() const { return m_color; }
    void setColor(const QColor &color);

    /// Whether the ring turns: it is shown in a window.
    [[nodiscard]] bool turning() const { return m_turning; }

    /// Where the ring stands `ms` after it started: the angle its arc starts
    /// at and the angle the arc covers, in degrees clockwise from the right,
    /// each on a grid of `step` degrees (no grid when not positive).
    struct Arc {
        double start = 0;
        double sweep = 0;
        bool operator==(const Arc &) const = default;
    };
    [[nodiscard]] static Arc at(qint64 ms, double step);
    /// The grid for a ring of `size`: the angle over which a point of the
    /// drawn ring moves by one pixel.
    [[nodiscard]] static double stepFor(qreal size);

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

Q_SIGNALS:
    void sizeChanged();
    void colorChanged();

private:
    class Clock;
    void follow();
    void tick();

    qreal m_size = 48;
    QColor m_color = QColor(0xee, 0xee, 0xee);
    bool m_turning = false;
    qint64 m_start = 0; // on the rings' clock
    Arc m_arc;
};

} // namespace vokarin
