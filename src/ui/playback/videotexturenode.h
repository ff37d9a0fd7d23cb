#pragma once

#include <QSGSimpleTextureNode>
#include <QSize>
#include <QtGui/qopengl.h>

class QImage;
class QOpenGLContext;
class QQuickWindow;

namespace vokarin {

/// Shows the software path's images through the scene's graphics API. On
/// OpenGL it keeps one texture and writes each image into it: a new texture
/// per frame costs an allocation and its page faults on every frame. On any
/// other API each image becomes a texture of its own.
class VideoTextureNode : public QSGSimpleTextureNode {
public:
    /// To be made on `window`'s render thread, with its context current.
    explicit VideoTextureNode(QQuickWindow *window);
    ~VideoTextureNode() override;

    VideoTextureNode(const VideoTextureNode &) = delete;
    VideoTextureNode &operator=(const VideoTextureNode &) = delete;

    void show(const QImage &image);

private:
    QQuickWindow *m_window;
    QOpenGLContext *m_context;
    GLuint m_textureId = 0;
    QSize m_size;
};

} // namespace vokarin
