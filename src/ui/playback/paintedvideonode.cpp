/*
 * Each new image or changed rectangle sets the node's paint function anew.
 */
#include "ui/playback/paintedvideonode.h"

#include <QPainter>

namespace vokarin {

void PaintedVideoNode::show(const QImage &image)
{
    m_image = image;
    place();
}

void PaintedVideoNode::setRect(const QRectF &rect)
{
    if (rect == m_rect)
        return;
    m_rect = rect;
    place();
}

// Captures image and rectangle by value, so painting never reads the members.
void PaintedVideoNode::place()
{
    set(
        m_rect, [image = m_image, rect = m_rect](QPainter &painter) { painter.drawImage(rect, image); },
        true);
}

} // namespace vokarin
