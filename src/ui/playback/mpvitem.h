#pragma once

#include "ui/playback/mpvplayer.h"
#include "ui/playback/scenerenderer.h"

#include <QQuickFramebufferObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace vokarin {

struct MpvRenderLink;
class SoftwareVideo;

/// The video surface: draws its mpv player into the scene on the path chosen
/// for the process at start (`setVideoPath()`). On the OpenGL path the render
/// context is created and freed on the render thread of whichever window
/// shows the item, so the item can move between windows (picture-in-picture)
/// and mpv follows it; on the software path it belongs to the item and frames
/// are drawn on a thread of its own, whichever window shows them.
class MpvItem : public QQuickFramebufferObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(vokarin::MpvPlayer *player READ player CONSTANT)
    /// "software" or "opengl".
    Q_PROPERTY(QString renderPath READ renderPath CONSTANT)

public:
    explicit MpvItem(QQuickItem *parent = nullptr);
    ~MpvItem() override;

    [[nodiscard]] MpvPlayer *player() const { return m_player; }
    [[nodiscard]] QString renderPath() const;
    [[nodiscard]] Renderer *createRenderer() const override;

Q_SIGNALS:
    /// A video frame was drawn (on the render thread; delivered queued).
    void frameDrawn();

protected:
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    friend class MpvRenderer;
    void updateDisplayHeight();
    void onRenderContext(bool ready, quint64 generation);
    [[nodiscard]] QSGNode *updateSoftwareNode(QSGNode *node);
    template<typename Node, typename Frame> [[nodiscard]] QSGNode *showFrame(Node *node, const Frame &frame);

    VideoPath m_path;
    MpvPlayer *m_player;
    std::shared_ptr<MpvRenderLink> m_link;
    quint64 m_lastGeneration = 0;
    // The software path's renderer; it goes before the player.
    std::unique_ptr<SoftwareVideo> m_software;
    // What the scene shows, on the render thread.
    quint64 m_shownSerial = 0;
    quint64 m_shownVideoSerial = 0;
};

} // namespace vokarin
