#pragma once

#include "ui/theme/roundedshape.h"

namespace vokarin {

/// The soft shadow of a rectangle with corners rounded by `radius` that fills
/// this item: `color` fading out over `blur` pixels beyond its edges, as a
/// Gaussian blur of the shape would. Put it under the shape (z below it) and
/// move it to offset the shadow.
///
/// A drop-shadow effect renders its source into a texture and blurs it in
/// several passes, once per shadowed item; on a software renderer a page with
/// a hundred shadowed tags spent most of its first frame there. This is a
/// few rings of vertex geometry whose colours follow the blur's profile.
class SoftShadow : public RoundedShape {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(qreal blur READ blur WRITE setBlur NOTIFY blurChanged)

public:
    explicit SoftShadow(QQuickItem *parent = nullptr);

    [[nodiscard]] qreal blur() const { return m_blur; }
    void setBlur(qreal blur);

    /// The share of the shadow's full colour at `distance` outside the
    /// shape's edge (inside when negative) for a blur of `blur` pixels (at
    /// least one: the edge stays antialiased).
    [[nodiscard]] static qreal strength(qreal distance, qreal blur);

Q_SIGNALS:
    void blurChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    qreal m_blur = 6;
};

} // namespace vokarin
