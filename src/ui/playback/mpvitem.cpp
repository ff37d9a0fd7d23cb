#include "ui/playback/mpvitem.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QQuickWindow>

#include <mpv/render_gl.h>

#include <mutex>

namespace vokarin {

/// What the item and its renderers (one per window the item has been in)
/// share. The renderer holds it, and through it mpv, until its render context
/// is freed on the render thread; the item clears `item` when it goes.
struct MpvRenderLink {
    std::mutex mutex;
    MpvItem *item = nullptr;
    MpvHandle handle;
    // mpv takes one render context at a time; a renderer in a new window
    // waits until the old window's renderer has freed its own.
    bool contextInUse = false;
    quint64 generation = 0;

    // Runs `call` on the item's thread, when the item still exists then.
    template<typename F> void postToItem(F call)
    {
        if (item)
            QMetaObject::invokeMethod(
                item, [i = item, call] { call(i); }, Qt::QueuedConnection);
    }
};

namespace {

void *procAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
}

void onMpvUpdate(void *data)
{
    auto *link = static_cast<MpvRenderLink *>(data);
    std::lock_guard lock(link->mutex);
    if (link->item)
        QMetaObject::invokeMethod(link->item, "update", Qt::QueuedConnection);
}

} // namespace

class MpvRenderer : public QQuickFramebufferObject::Renderer {
public:
    explicit MpvRenderer(std::shared_ptr<MpvRenderLink> link)
        : m_link(std::move(link))
    {
    }

    ~MpvRenderer() override
    {
        if (!m_context)
            return;
        mpv_render_context_set_update_callback(m_context, nullptr, nullptr);
        mpv_render_context_free(m_context);
        std::lock_guard lock(m_link->mutex);
        // Told before the slot is released, so that the item hears "gone"
        // before a newer renderer's "ready".
        m_link->postToItem(
            [generation = m_generation](MpvItem *item) { item->onRenderContext(false, generation); });
        m_link->contextInUse = false;
    }

    QOpenGLFramebufferObject *createFramebufferObject(const QSize &size) override
    {
        return new QOpenGLFramebufferObject(size);
    }

    void render() override
    {
        if (!m_context && !createContext())
            return;
        const uint64_t flags = mpv_render_context_update(m_context);
        QOpenGLFramebufferObject *target = framebufferObject();
        mpv_opengl_fbo fbo{static_cast<int>(target->handle()), target->width(), target->height(), 0};
        int flipY = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
            {MPV_RENDER_PARAM_FLIP_Y, &flipY},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        mpv_render_context_render(m_context, params);
        if (flags & MPV_RENDER_UPDATE_FRAME) {
            std::lock_guard lock(m_link->mutex);
            m_link->postToItem([](MpvItem *item) { Q_EMIT item->frameDrawn(); });
        }
    }

private:
    bool createContext()
    {
        if (m_failed)
            return false;
        std::unique_lock lock(m_link->mutex);
        if (m_link->contextInUse) {
            // The previous window's renderer still holds mpv: try next frame.
            m_link->postToItem([](MpvItem *item) { item->update(); });
            return false;
        }
        mpv_opengl_init_params glInit{&procAddress, nullptr};
        std::vector<mpv_render_param> params{
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
        };
#if QT_CONFIG(xcb)
        // Hardware decoding hands frames over through the X display.
        if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            params.push_back({MPV_RENDER_PARAM_X11_DISPLAY, x11->display()});
#endif
        params.push_back({MPV_RENDER_PARAM_INVALID, nullptr});
        if (const int err = mpv_render_context_create(&m_context, m_link->handle.get(), params.data());
            err < 0) {
            qCWarning(lcPlayback) << "mpv render context failed:" << mpv_error_string(err);
            m_context = nullptr;
            m_failed = true;
            return false;
        }
        m_link->contextInUse = true;
        m_generation = ++m_link->generation;
        m_link->postToItem(
            [generation = m_generation](MpvItem *item) { item->onRenderContext(true, generation); });
        lock.unlock();
        // mpv calls back at once from inside this, and the callback takes the lock.
        mpv_render_context_set_update_callback(m_context, &onMpvUpdate, m_link.get());
        return true;
    }

    std::shared_ptr<MpvRenderLink> m_link;
    mpv_render_context *m_context = nullptr;
    quint64 m_generation = 0;
    bool m_failed = false;
};

MpvItem::MpvItem(QQuickItem *parent)
    : QQuickFramebufferObject(parent)
    , m_player(new MpvPlayer(MpvPlayer::Output::Renderer, this))
    , m_link(std::make_shared<MpvRenderLink>())
{
    m_link->item = this;
    m_link->handle = m_player->handle();
}

MpvItem::~MpvItem()
{
    std::lock_guard lock(m_link->mutex);
    m_link->item = nullptr;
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
}

} // namespace vokarin
