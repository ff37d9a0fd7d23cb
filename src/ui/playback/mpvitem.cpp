#include "ui/playback/mpvitem.h"

#include "ui/playback/libmpv.h"
#include "ui/playback/mpvrenderer.h"
#include "ui/playback/mpvrenderlink.h"
#include "ui/playback/paintedvideonode.h"
#include "ui/playback/softwarevideo.h"
#include "ui/playback/videotexturenode.h"

#include <QMetaObject>
#include <QQuickWindow>

#include <cmath>
#include <mutex>

namespace vokarin {

MpvItem::MpvItem(QQuickItem *parent)
    : QQuickFramebufferObject(parent)
    , m_path(videoPath())
    , m_player(new MpvPlayer(MpvPlayer::Output::Renderer, this))
    , m_link(std::make_shared<MpvRenderLink>())
{
    m_link->item = this;
    m_link->handle = m_player->handle();
    if (m_path != VideoPath::Software)
        return;
    m_software = std::make_unique<SoftwareVideo>(this, m_player->handle());
    if (!m_software->ready()) {
        m_software.reset();
        m_path = VideoPath::OpenGL;
        return;
    }
    // No GPU decoder to hand frames to: probing for one only costs.
    LibMpv::get().set_property_string(m_player->handle().get(), "hwdec", "no");
    // The context lives as long as the item, in whichever window.
    m_player->setRenderReady(true);
}

MpvItem::~MpvItem()
{
    // mpv's render context goes before mpv itself (with the player).
    m_software.reset();
    std::lock_guard lock(m_link->mutex);
    m_link->item = nullptr;
}

QString MpvItem::renderPath() const
{
    return m_path == VideoPath::Software ? QStringLiteral("software") : QStringLiteral("opengl");
}

QSGNode *MpvItem::updatePaintNode(QSGNode *node, UpdatePaintNodeData *data)
{
    if (!m_software)
        return QQuickFramebufferObject::updatePaintNode(node, data);
    return updateSoftwareNode(node);
}

// Runs on the render thread while the UI thread waits.
QSGNode *MpvItem::updateSoftwareNode(QSGNode *old)
{
    const SoftwareVideo::Frame frame = m_software->latest();
    if (frame.image.isNull() || width() <= 0 || height() <= 0) {
        delete old;
        return nullptr;
    }
    if (PaintedNode::usedIn(window()))
        return showFrame(static_cast<PaintedVideoNode *>(old), frame);
    return showFrame(static_cast<VideoTextureNode *>(old), frame);
}

template<typename Node, typename Frame> QSGNode *MpvItem::showFrame(Node *node, const Frame &frame)
{
    if (!node) {
        // A new window (picture-in-picture and back) starts from the newest image.
        node = new Node(window());
        m_shownSerial = 0;
    }
    const qreal ratio = window()->effectiveDevicePixelRatio();
    const QSize pixels(qRound(width() * ratio), qRound(height() * ratio));
    if (frame.serial != m_shownSerial) {
        node->show(frame.image);
        m_shownSerial = frame.serial;
        // A frame drawn for the size the item had before is not yet the picture it shows.
        if (frame.videoSerial > m_shownVideoSerial && frame.image.size() == pixels) {
            m_shownVideoSerial = frame.videoSerial;
            // Told on the UI thread only while the item still has that
            // size: a frame drawn just before a resize is not the picture
            // the resized item shows.
            QMetaObject::invokeMethod(
                this,
                [this, pixels] {
                    const qreal now = window() ? window()->effectiveDevicePixelRatio() : 1.0;
                    if (QSize(qRound(width() * now), qRound(height() * now)) == pixels)
                        Q_EMIT frameDrawn();
                },
                Qt::QueuedConnection);
        }
    }
    // Until the image of a new size arrives, the last one stays centred at
    // its own size instead of stretched.
    const QSizeF shown = QSizeF(frame.image.size()) / ratio;
    node->setRect(QRectF(
        QPointF(std::round((width() - shown.width()) / 2), std::round((height() - shown.height()) / 2)),
        shown));
    return node;
}

QQuickFramebufferObject::Renderer *MpvItem::createRenderer() const
{
    return new MpvRenderer(m_link);
}

void MpvItem::onRenderContext(bool ready, quint64 generation)
{
    if (ready)
        m_lastGeneration = generation;
    else if (generation < m_lastGeneration)
        return;
    m_player->setRenderReady(ready);
}

void MpvItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickFramebufferObject::geometryChange(newGeometry, oldGeometry);
    updateDisplayHeight();
}

void MpvItem::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickFramebufferObject::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged)
        updateDisplayHeight();
}

void MpvItem::updateDisplayHeight()
{
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    m_player->setDisplayHeight(qRound(height() * ratio));
    if (m_software) {
        const QSize pixels(qRound(width() * ratio), qRound(height() * ratio));
        m_software->setSize(pixels);
        m_player->setSoftwareSize(pixels);
    }
}

} // namespace vokarin
