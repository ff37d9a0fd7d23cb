#pragma once

#include "ui/theme/roundedshape.h"

namespace vokarin {

/// Fills what of its area lies outside a rectangle with corners rounded by
/// `radius`, in `color`. Laid over a picture that sits on a plain backdrop of
/// that colour, it gives the picture rounded corners.
///
/// A mask (an opacity mask over the picture) would render the picture and
/// the mask into textures of their own and blend them at every frame; on a
/// software renderer a page of masked cards took a third of a second to show.
/// This is a little antialiased vertex geometry, drawn in the scene's own
/// batches.
class CornerCover : public RoundedShape {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit CornerCover(QQuickItem *parent = nullptr);

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
};

} // namespace vokarin
