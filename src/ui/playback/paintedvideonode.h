#pragma once

#include "ui/theme/paintednode.h"

#include <QImage>
#include <QRectF>

namespace vokarin {

/// Shows the software path's images on Qt Quick's software renderer: each one
/// is painted straight from the image the drawing thread filled, and only the
/// video's area is repainted and handed to the window system.
class PaintedVideoNode : public PaintedNode {
public:
    using PaintedNode::PaintedNode;

    void show(const QImage &image);
    /// Where the image is painted, in the item's coordinates.
    void setRect(const QRectF &rect);

private:
    void place();

    QImage m_image;
    QRectF m_rect;
};

} // namespace vokarin
