#pragma once

#include <QRectF>
#include <QSGRenderNode>

#include <functional>

class QPainter;
class QQuickWindow;

namespace vokarin {

/// What an item paints with QPainter on Qt Quick's software renderer, which
/// draws no vertex geometry or textures of an item's own. Only its `bounds`
/// are repainted and handed to the window system.
class PaintedNode : public QSGRenderNode {
public:
    using Paint = std::function<void(QPainter &)>;

    explicit PaintedNode(QQuickWindow *window);

    /// Whether `window` draws with Qt Quick's software renderer, where items
    /// paint through this node.
    [[nodiscard]] static bool usedIn(const QQuickWindow *window);

    /// What to paint within `bounds`, in the item's coordinates. `opaque`:
    /// it covers all of `bounds`, so nothing under it needs painting.
    void set(const QRectF &bounds, Paint paint, bool opaque = false);

    void render(const RenderState *state) override;
    [[nodiscard]] StateFlags changedStates() const override { return {}; }
    [[nodiscard]] RenderingFlags flags() const override;
    [[nodiscard]] QRectF rect() const override { return m_bounds; }

private:
    QQuickWindow *m_window;
    QRectF m_bounds;
    Paint m_paint;
    bool m_opaque = false;
};

} // namespace vokarin
