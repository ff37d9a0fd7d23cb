/*
 * Runs a stored paint callback inside Qt Quick's software renderer: set() keeps the callback with
 * its bounds and marks the node dirty, and render() later calls it with the window's own QPainter,
 * already clipped, transformed and faded for the item.
 */
#include "ui/theme/paintednode.h"

#include <QPainter>
#include <QQuickWindow>

namespace vokarin {

PaintedNode::PaintedNode(QQuickWindow *window)
    : m_window(window)
{
}

bool PaintedNode::usedIn(const QQuickWindow *window)
{
    return window && window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
}

void PaintedNode::set(const QRectF &bounds, Paint paint, bool opaque)
{
    m_bounds = bounds;
    m_paint = std::move(paint);
    m_opaque = opaque;
    markDirty(QSGNode::DirtyMaterial);
}

QSGRenderNode::RenderingFlags PaintedNode::flags() const
{
    return m_opaque ? BoundedRectRendering | OpaqueRendering : BoundedRectRendering;
}

void PaintedNode::render(const RenderState *state)
{
    QSGRendererInterface *renderer = m_window->rendererInterface();
    auto *painter =
        static_cast<QPainter *>(renderer->getResource(m_window, QSGRendererInterface::PainterResource));
    // Before set() has supplied a callback there is nothing to draw, and calling an empty
    // std::function would throw.
    if (!painter || !m_paint)
        return;
    // The clip is in window coordinates: set before the item's transform.
    if (const QRegion *clip = state->clipRegion(); clip && !clip->isEmpty())
        painter->setClipRegion(*clip, Qt::ReplaceClip);
    painter->setTransform(matrix()->toTransform());
    painter->setOpacity(inheritedOpacity());
    m_paint(*painter);
}

} // namespace vokarin
