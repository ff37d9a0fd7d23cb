#pragma once

#include "ui/playback/mpvplayer.h"

#include <QImage>
#include <QSize>
#include <QtGlobal>

#include <condition_variable>
#include <mutex>
#include <thread>

class QQuickItem;
struct mpv_render_context;

namespace vokarin {

/// The software path: mpv renders each frame into an image of the item's
/// pixel size on a thread of its own (its render call waits for the frame's
/// time to show), and the item hands the newest image to the scene. Only
/// mpv's update callback and a new size wake the thread.
class SoftwareVideo {
public:
    /// Qt Quick's software renderer paints the native 32-bit format without
    /// a conversion; OpenGL takes bytes in RGBA order.
    static bool nativeOrder();

    /// Draws `handle`'s video for `item`, which is asked to update when a new
    /// image is ready.
    SoftwareVideo(QQuickItem *item, MpvHandle handle);
    ~SoftwareVideo();

    SoftwareVideo(const SoftwareVideo &) = delete;
    SoftwareVideo &operator=(const SoftwareVideo &) = delete;

    [[nodiscard]] bool ready() const { return m_context != nullptr; }

    /// The size to draw at, in device pixels.
    void setSize(QSize pixels);

    struct Frame {
        QImage image;
        /// Counts every image drawn.
        quint64 serial = 0;
        /// The serial of the last image that held a new video frame.
        quint64 videoSerial = 0;
    };

    [[nodiscard]] Frame latest() const;

private:
    static void onUpdate(void *data);
    [[nodiscard]] QImage canvas(QSize size) const;
    void run();
    QImage *draw(QSize size);

    QQuickItem *m_item;
    MpvHandle m_handle;
    // Read once on the UI thread: what draws the windows is fixed for the process.
    const bool m_nativeOrder = nativeOrder();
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
    // When each canvas was last drawn into, as a count of draws.
    quint64 m_drawnAt[3] = {};
    quint64 m_draws = 0;
};

} // namespace vokarin
