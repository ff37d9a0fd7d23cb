#include "ui/playback/pictureinpicture.h"

namespace vokarin {

PictureInPicture::PictureInPicture(QObject *parent)
    : QObject(parent)
{
}

PictureInPicture::~PictureInPicture()
{
    // The video goes back before the screen that owns it is torn down.
    leave();
}

void PictureInPicture::setVideo(QQuickItem *video)
{
    if (m_video == video)
        return;
    leave();
    m_video = video;
    Q_EMIT videoChanged();
}

void PictureInPicture::setWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    leave();
    if (m_window)
        m_window->disconnect(this);
    m_window = window;
    // A hidden window must let go of the video's renderer (and with it mpv's
    // render context), or the player window cannot take the video back.
    if (window) {
        window->setPersistentSceneGraph(false);
        window->setPersistentGraphics(false);
    }
    // Closing the small window by other means returns the video as well.
    if (window)
        connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
            if (!visible)
                leave();
        });
    Q_EMIT windowChanged();
}

void PictureInPicture::toggle()
{
    if (m_active)
        leave();
    else
        enter();
}

void PictureInPicture::enter()
{
    if (m_active || !m_video || !m_window)
        return;
    m_home = m_video->parentItem();
    m_active = true;
    m_video->setParentItem(m_window->contentItem());
    m_window->show();
    m_window->raise();
    Q_EMIT activeChanged();
}

void PictureInPicture::leave()
{
    if (!m_active)
        return;
    m_active = false;
    if (m_video)
        m_video->setParentItem(m_home);
    if (m_window)
        m_window->hide();
    Q_EMIT activeChanged();
}

} // namespace vokarin
