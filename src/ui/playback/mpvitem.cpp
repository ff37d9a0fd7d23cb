#include "ui/playback/mpvitem.h"

#include "ui/playback/libmpv.h"
#include "ui/theme/paintednode.h"

#include <QGuiApplication>
#include <QImage>
#include <QMetaObject>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QQuickOpenGLUtils>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>
#include <QSGTexture>

#include <mpv/render_gl.h>

#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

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

VideoPath chooseVideoPath(const QByteArray &forced, bool softwareBackend, const QByteArray &glRenderer)
{
    // Qt Quick's software renderer has no OpenGL for mpv to draw with.
    if (softwareBackend || forced == "software")
        return VideoPath::Software;
    if (forced == "opengl")
        return VideoPath::OpenGL;
    if (glRenderer.isEmpty())
        return VideoPath::Software;
    // Mesa's rasterisers that run on the CPU: llvmpipe, softpipe, and the
    // swrast name older drivers report.
    const QByteArray renderer = glRenderer.toLower();
    const bool cpu =
        renderer.contains("llvmpipe") || renderer.contains("softpipe") || renderer.contains("swrast");
    return cpu ? VideoPath::Software : VideoPath::OpenGL;
}

VideoPath videoPath()
{
    static const VideoPath path = [] {
        const QByteArray forced = qgetenv("VOKARIN_VIDEO_PATH");
        const bool softwareBackend = QQuickWindow::sceneGraphBackend() == QLatin1String("software") ||
                                     QQuickWindow::graphicsApi() == QSGRendererInterface::Software;
        QByteArray renderer;
        if (forced.isEmpty() && !softwareBackend) {
            // Windows are drawn by the driver a context made here gets too.
            QOpenGLContext context;
            QOffscreenSurface surface;
            surface.setFormat(context.format());
            surface.create();
            if (context.create() && context.makeCurrent(&surface)) {
                if (const auto *name =
                        reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER)))
                    renderer = name;
                context.doneCurrent();
            }
        }
        const VideoPath chosen = chooseVideoPath(forced, softwareBackend, renderer);
        QString reason = QStringLiteral("VOKARIN_VIDEO_PATH");
        if (softwareBackend)
            reason = QStringLiteral("Qt Quick's software renderer");
        else if (forced.isEmpty())
            reason = QStringLiteral("OpenGL renderer: ") + QString::fromUtf8(renderer);
        qCInfo(lcPlayback).noquote() << QStringLiteral("video drawn %1 (%2)")
                                            .arg(chosen == VideoPath::Software
                                                     ? QStringLiteral("in software")
                                                     : QStringLiteral("through OpenGL"),
                                                 reason);
        return chosen;
    }();
    return path;
}

/// The software path: mpv renders each frame into an image of the item's
/// pixel size on a thread of its own (its render call waits for the frame's
/// time to show), and the item hands the newest image to the scene. Only
/// mpv's update callback and a new size wake the thread.
class SoftwareVideo {
public:
    /// Qt Quick's software renderer paints the native 32-bit format without
    /// a conversion; OpenGL takes bytes in RGBA order.
    static bool nativeOrder() { return QQuickWindow::graphicsApi() == QSGRendererInterface::Software; }

    SoftwareVideo(MpvItem *item, MpvHandle handle)
        : m_item(item)
        , m_handle(std::move(handle))
    {
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (const int err = LibMpv::get().render_context_create(&m_context, m_handle.get(), params);
            err < 0) {
            qCWarning(lcPlayback) << "mpv software render context failed:" << LibMpv::get().error_string(err);
            m_context = nullptr;
            return;
        }
        LibMpv::get().render_context_set_update_callback(m_context, &SoftwareVideo::onUpdate, this);
        m_thread = std::thread([this] { run(); });
    }

    ~SoftwareVideo()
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

    SoftwareVideo(const SoftwareVideo &) = delete;
    SoftwareVideo &operator=(const SoftwareVideo &) = delete;

    [[nodiscard]] bool ready() const { return m_context != nullptr; }

    /// The size to draw at, in device pixels.
    void setSize(QSize pixels)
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

    struct Frame {
        QImage image;
        /// Counts every image drawn.
        quint64 serial = 0;
        /// The serial of the last image that held a new video frame.
        quint64 videoSerial = 0;
    };

    [[nodiscard]] Frame latest() const
    {
        std::lock_guard lock(m_mutex);
        return m_latest;
    }

private:
    static void onUpdate(void *data)
    {
        auto *self = static_cast<SoftwareVideo *>(data);
        {
            std::lock_guard lock(self->m_mutex);
            self->m_pending = true;
        }
        self->m_wake.notify_one();
    }

    // Rows start on 64-byte boundaries: mpv's scalers take their fast path
    // only then, and copy the whole frame otherwise.
    static QImage canvas(QSize size)
    {
        const qsizetype stride = (qsizetype(size.width()) * 4 + 63) & ~qsizetype(63);
        void *data = std::aligned_alloc(64, size_t(stride) * size_t(size.height()));
        if (!data)
            return {};
        return QImage(
            static_cast<uchar *>(data), size.width(), size.height(), stride,
            nativeOrder() ? QImage::Format_RGB32 : QImage::Format_RGBX8888, [](void *p) { std::free(p); },
            data);
    }

    void run()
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

    // Draws into a canvas nobody else holds: one is the newest image, and one
    // may still be the scene's (Qt Quick's software renderer paints straight
    // from it).
    QImage *draw(QSize size)
    {
        QImage *unheld = &m_canvas[0];
        for (QImage &canvas : m_canvas) {
            if (canvas.isNull() || canvas.isDetached()) {
                unheld = &canvas;
                break;
            }
        }
        QImage &target = *unheld;
        if (target.size() != size)
            target = canvas(size);
        if (target.isNull())
            return nullptr;
        // Writing copies the image should it still be held elsewhere.
        uchar *pixels = target.bits();
        int extent[2] = {size.width(), size.height()};
        size_t stride = size_t(target.bytesPerLine());
        char format[5] = "rgb0";
        if (nativeOrder())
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

    MpvItem *m_item;
    MpvHandle m_handle;
    mpv_render_context *m_context = nullptr;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_pending = false;
    bool m_quit = false;
    QSize m_size;
    Frame m_latest;
    // Touched by the drawing thread only.
    QImage m_canvas[3];
};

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
        LibMpv::get().render_context_set_update_callback(m_context, nullptr, nullptr);
        LibMpv::get().render_context_free(m_context);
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
        // mpv leaves its own programs, textures and buffers bound; the scene
        // graph draws on from the state it last set, as far as it knows.
        QQuickOpenGLUtils::resetOpenGLState();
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
        if (const int err =
                LibMpv::get().render_context_create(&m_context, m_link->handle.get(), params.data());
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
        LibMpv::get().render_context_set_update_callback(m_context, &onMpvUpdate, m_link.get());
        return true;
    }

    std::shared_ptr<MpvRenderLink> m_link;
    mpv_render_context *m_context = nullptr;
    quint64 m_generation = 0;
    bool m_failed = false;
};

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

namespace {

// Shows the software path's images through the scene's graphics API. On
// OpenGL it keeps one texture and writes each image into it: a new texture
// per frame costs an allocation and its page faults on every frame. On any
// other API each image becomes a texture of its own.
class VideoTextureNode : public QSGSimpleTextureNode {
public:
    explicit VideoTextureNode(QQuickWindow *window)
        : m_window(window)
        , m_context(window->rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGL
                        ? QOpenGLContext::currentContext()
                        : nullptr)
    {
        setOwnsTexture(true);
        // The image has the item's pixel size: one texel per pixel.
        setFiltering(QSGTexture::Nearest);
    }

    ~VideoTextureNode() override
    {
        if (m_textureId && m_context && QOpenGLContext::currentContext() == m_context)
            m_context->functions()->glDeleteTextures(1, &m_textureId);
    }

    VideoTextureNode(const VideoTextureNode &) = delete;
    VideoTextureNode &operator=(const VideoTextureNode &) = delete;

    void show(const QImage &image)
    {
        if (!m_context || QOpenGLContext::currentContext() != m_context) {
            setTexture(m_window->createTextureFromImage(image, QQuickWindow::TextureIsOpaque));
            return;
        }
        QOpenGLFunctions *gl = m_context->functions();
        if (!m_textureId)
            gl->glGenTextures(1, &m_textureId);
        gl->glBindTexture(GL_TEXTURE_2D, m_textureId);
        gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(image.bytesPerLine() / 4));
        if (image.size() != m_size) {
            gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width(), image.height(), 0, GL_RGBA,
                             GL_UNSIGNED_BYTE, image.constBits());
            m_size = image.size();
            setTexture(QNativeInterface::QSGOpenGLTexture::fromNative(m_textureId, m_window, m_size,
                                                                      QQuickWindow::TextureIsOpaque));
        } else {
            gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width(), image.height(), GL_RGBA,
                                GL_UNSIGNED_BYTE, image.constBits());
        }
        gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        gl->glBindTexture(GL_TEXTURE_2D, 0);
        markDirty(QSGNode::DirtyMaterial);
    }

private:
    QQuickWindow *m_window;
    QOpenGLContext *m_context;
    GLuint m_textureId = 0;
    QSize m_size;
};

// Shows the images on Qt Quick's software renderer: each one is painted
// straight from the image the drawing thread filled, and only the video's
// area is repainted and handed to the window system.
class PaintedVideoNode : public PaintedNode {
public:
    using PaintedNode::PaintedNode;

    void show(const QImage &image)
    {
        m_image = image;
        place();
    }

    void setRect(const QRectF &rect)
    {
        if (rect == m_rect)
            return;
        m_rect = rect;
        place();
    }

private:
    void place()
    {
        set(
            m_rect, [image = m_image, rect = m_rect](QPainter &painter) { painter.drawImage(rect, image); },
            true);
    }

    QImage m_image;
    QRectF m_rect;
};

} // namespace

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
    if (m_software)
        m_software->setSize(QSize(qRound(width() * ratio), qRound(height() * ratio)));
}

} // namespace vokarin
