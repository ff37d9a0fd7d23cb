/*
 * Puts images on screen by one of two routes. With the OpenGL context kept at construction
 * current, pixels go into one long-lived GL texture, whose storage is made again only when the
 * image size changes; otherwise the window makes a new texture from each image.
 */
#include "ui/playback/videotexturenode.h"

#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGTexture>

namespace vokarin {

VideoTextureNode::VideoTextureNode(QQuickWindow *window)
    : m_window(window)
    , m_context(window->rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGL
                    ? QOpenGLContext::currentContext()
                    : nullptr)
{
    // The node deletes the QSGTexture it holds, but a wrapper made by fromNative() does not own
    // the GL texture under it, so the destructor deletes that name itself.
    setOwnsTexture(true);
    // The image has the item's pixel size: one texel per pixel.
    setFiltering(QSGTexture::Nearest);
}

VideoTextureNode::~VideoTextureNode()
{
    if (m_textureId && m_context && QOpenGLContext::currentContext() == m_context)
        m_context->functions()->glDeleteTextures(1, &m_textureId);
}

void VideoTextureNode::show(const QImage &image)
{
    if (!m_context || QOpenGLContext::currentContext() != m_context) {
        setTexture(m_window->createTextureFromImage(image, QQuickWindow::TextureIsOpaque));
        return;
    }
    QOpenGLFunctions *gl = m_context->functions();
    if (!m_textureId)
        gl->glGenTextures(1, &m_textureId);
    gl->glBindTexture(GL_TEXTURE_2D, m_textureId);
    // Row length counts pixels, not bytes: a row 100 pixels wide padded to 448 bytes gives 112.
    // Without it, padded rows would upload skewed.
    gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(image.bytesPerLine() / 4));
    if (image.size() != m_size) {
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width(), image.height(), 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, image.constBits());
        m_size = image.size();
        setTexture(QNativeInterface::QSGOpenGLTexture::fromNative(m_textureId, m_window, m_size,
                                                                  QQuickWindow::TextureIsOpaque));
    } else {
        gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width(), image.height(), GL_RGBA, GL_UNSIGNED_BYTE,
                            image.constBits());
    }
    // Unpack state belongs to the context, which the scene graph shares; a row length left behind
    // would garble its later uploads.
    gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    // With the size unchanged the node keeps the same texture object, so only this mark tells the
    // scene that the pixels differ.
    markDirty(QSGNode::DirtyMaterial);
}

} // namespace vokarin
