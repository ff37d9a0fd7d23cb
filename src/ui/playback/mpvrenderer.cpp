#include "ui/playback/mpvrenderer.h"

#include "ui/playback/libmpv.h"
#include "ui/playback/mpvitem.h"
#include "ui/playback/mpvrenderlink.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QQuickOpenGLUtils>

#include <mpv/render_gl.h>

#include <vector>

namespace vokarin {

namespace {

void *procAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
}

} // namespace

MpvRenderer::MpvRenderer(std::shared_ptr<MpvRenderLink> link)
    : m_link(std::move(link))
{
}

MpvRenderer::~MpvRenderer()
{
    if (!m_context)
        return;
    LibMpv::get().render_context_set_update_callback(m_context, nullptr, nullptr);
    LibMpv::get().render_context_free(m_context);
    std::lock_guard lock(m_link->mutex);
    // Told before the slot is released, so that the item hears "gone" before a
    // newer renderer's "ready".
    m_link->postToItem(
        [generation = m_generation](MpvItem *item) { item->onRenderContext(false, generation); });
    m_link->contextInUse = false;
}

QOpenGLFramebufferObject *MpvRenderer::createFramebufferObject(const QSize &size)
{
    return new QOpenGLFramebufferObject(size);
}

void MpvRenderer::render()
{
    if (!m_context && !createContext())
        return;
    const uint64_t flags = LibMpv::get().render_context_update(m_context);
    QOpenGLFramebufferObject *target = framebufferObject();
    mpv_opengl_fbo fbo{static_cast<int>(target->handle()), target->width(), target->height(), 0};
    int flipY = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    LibMpv::get().render_context_render(m_context, params);
    // mpv leaves its own programs, textures and buffers bound; the scene graph
    // draws on from the state it last set, as far as it knows.
    QQuickOpenGLUtils::resetOpenGLState();
    if (flags & MPV_RENDER_UPDATE_FRAME) {
        std::lock_guard lock(m_link->mutex);
        m_link->postToItem([](MpvItem *item) { Q_EMIT item->frameDrawn(); });
    }
}

bool MpvRenderer::createContext()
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
    if (const int err = LibMpv::get().render_context_create(&m_context, m_link->handle.get(), params.data());
        err < 0) {
        qCWarning(lcPlayback) << "mpv render context failed:" << LibMpv::get().error_string(err);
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
    LibMpv::get().render_context_set_update_callback(m_context, &MpvRenderLink::onMpvUpdate, m_link.get());
    return true;
}

} // namespace vokarin
