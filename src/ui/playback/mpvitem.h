#pragma once

#include "ui/playback/mpvplayer.h"

#include <QQuickFramebufferObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace vokarin {

struct MpvRenderLink;

/// The video surface: draws its mpv player into the scene through mpv's
/// OpenGL render API. The render context is created and freed on the render
/// thread of whichever window shows the item, so the item can move between
/// windows (picture-in-picture) and mpv follows it.
class MpvItem : public QQuickFramebufferObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(vokarin::MpvPlayer *player READ player CONSTANT)

public:
    explicit MpvItem(QQuickItem *parent = nullptr);
    ~MpvItem() override;

    [[nodiscard]] MpvPlayer *player() const { return m_player; }
    [[nodiscard]] Renderer *createRenderer() const override;

Q_SIGNALS:
    /// A video frame was drawn (on the render thread; delivered queued).
    void frameDrawn();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    friend class MpvRenderer;
    void updateDisplayHeight();
    void onRenderContext(bool ready, quint64 generation);

    MpvPlayer *m_player;
    std::shared_ptr<MpvRenderLink> m_link;
    quint64 m_lastGeneration = 0;
};

} // namespace vokarin
