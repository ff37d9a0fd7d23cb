#pragma once

#include <QQuickFramebufferObject>
#include <QtGlobal>

#include <memory>

class QOpenGLFramebufferObject;
struct mpv_render_context;

namespace vokarin {

struct MpvRenderLink;

/// The OpenGL path's renderer, one per window the item is shown in: mpv draws
/// into the item's framebuffer on the window's render thread. The render
/// context is made on the first frame, once the previous window's renderer
/// has freed its own, and freed with the renderer, on the render thread.
class MpvRenderer : public QQuickFramebufferObject::Renderer {
public:
    explicit MpvRenderer(std::shared_ptr<MpvRenderLink> link);
    ~MpvRenderer() override;

    MpvRenderer(const MpvRenderer &) = delete;
    MpvRenderer &operator=(const MpvRenderer &) = delete;

    QOpenGLFramebufferObject *createFramebufferObject(const QSize &size) override;
    void render() override;

private:
    bool createContext();

    std::shared_ptr<MpvRenderLink> m_link;
    mpv_render_context *m_context = nullptr;
    quint64 m_generation = 0;
    bool m_failed = false;
};

} // namespace vokarin
