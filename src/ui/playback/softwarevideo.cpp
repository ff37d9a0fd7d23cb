#include "ui/playback/softwarevideo.h"

#include "ui/playback/libmpv.h"
#include "ui/playback/scenerenderer.h"

#include <QMetaObject>
#include <QQuickItem>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace vokarin {

bool SoftwareVideo::nativeOrder()
{
    return softwareSceneRenderer();
}

SoftwareVideo::SoftwareVideo(QQuickItem *item, MpvHandle handle)
    : m_item(item)
    , m_handle(std::move(handle))
{
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (const int err = LibMpv::get().render_context_create(&m_context, m_handle.get(), params); err < 0) {
        qCWarning(lcPlayback) << "mpv software render context failed:" << LibMpv::get().error_string(err);
        m_context = nullptr;
        return;
    }
    LibMpv::get().render_context_set_update_callback(m_context, &SoftwareVideo::onUpdate, this);
    m_thread = std::thread([this] { run(); });
}

SoftwareVideo::~SoftwareVideo()
{
    if (!m_context)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_one();
    m_thread.join();
    LibMpv::get().render_context_set_update_callback(m_context, nullptr, nullptr);
    LibMpv::get().render_context_free(m_context);
}

void SoftwareVideo::setSize(QSize pixels)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_size == pixels)
            return;
        m_size = pixels;
        m_pending = true;
    }
    m_wake.notify_one();
}

SoftwareVideo::Frame SoftwareVideo::latest() const
{
    std::lock_guard lock(m_mutex);
    return m_latest;
}

void SoftwareVideo::onUpdate(void *data)
{
    auto *self = static_cast<SoftwareVideo *>(data);
    {
        std::lock_guard lock(self->m_mutex);
        self->m_pending = true;
    }
    self->m_wake.notify_one();
}

// Rows start on 64-byte boundaries: mpv's scalers take their fast path only
// then, and copy the whole frame otherwise.
QImage SoftwareVideo::canvas(QSize size) const
{
    const qsizetype stride = (qsizetype(size.width()) * 4 + 63) & ~qsizetype(63);
    void *data = std::aligned_alloc(64, size_t(stride) * size_t(size.height()));
    if (!data)
        return {};
    return QImage(
        static_cast<uchar *>(data), size.width(), size.height(), stride,
        m_nativeOrder ? QImage::Format_RGB32 : QImage::Format_RGBX8888, [](void *p) { std::free(p); }, data);
}

void SoftwareVideo::run()
{
    QSize drawn;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_quit || m_pending; });
        if (m_quit)
            return;
        m_pending = false;
        const QSize size = m_size;
        lock.unlock();
        const bool frame = LibMpv::get().render_context_update(m_context) & MPV_RENDER_UPDATE_FRAME;
        QImage *drawnInto = nullptr;
        if ((frame || size != drawn) && !size.isEmpty() && (drawnInto = draw(size))) {
            drawn = size;
            lock.lock();
            m_latest.image = *drawnInto;
            ++m_latest.serial;
            if (frame)
                m_latest.videoSerial = m_latest.serial;
            lock.unlock();
            QMetaObject::invokeMethod(m_item, "update", Qt::QueuedConnection);
        }
        lock.lock();
    }
}

// Draws into a canvas nobody else holds: one is the newest image, and one may
// still be the scene's (Qt Quick's software renderer paints straight from it).
// A window that stops drawing keeps the node it drew last, image and all: the
// picture-in-picture window, hidden again, holds one until it next shows.
// When every canvas is held, the one drawn longest ago (never the newest) is
// let go for a new one: writing into a held image would copy it whole, and
// go on doing so every frame.
QImage *SoftwareVideo::draw(QSize size)
{
    std::size_t chosen = 0;
    while (chosen < std::size(m_canvas) && !m_canvas[chosen].isNull() && !m_canvas[chosen].isDetached())
        ++chosen;
    if (chosen == std::size(m_canvas)) {
        chosen =
            std::size_t(std::min_element(std::begin(m_drawnAt), std::end(m_drawnAt)) - std::begin(m_drawnAt));
        m_canvas[chosen] = QImage();
    }
    QImage &target = m_canvas[chosen];
    if (target.size() != size)
        target = canvas(size);
    if (target.isNull())
        return nullptr;
    m_drawnAt[chosen] = ++m_draws;
    // Held by nobody else: writing copies nothing.
    uchar *pixels = target.bits();
    int extent[2] = {size.width(), size.height()};
    size_t stride = size_t(target.bytesPerLine());
    char format[5] = "rgb0";
    if (m_nativeOrder)
        std::memcpy(format, "bgr0", sizeof format);
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, extent},    {MPV_RENDER_PARAM_SW_FORMAT, format},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride}, {MPV_RENDER_PARAM_SW_POINTER, pixels},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (const int err = LibMpv::get().render_context_render(m_context, params); err < 0) {
        qCWarning(lcPlayback) << "mpv software render failed:" << LibMpv::get().error_string(err);
        return nullptr;
    }
    return &target;
}

} // namespace vokarin
