#pragma once

#include <QObject>
#include <QQuickWindow>
#include <QTest>

namespace vokarin::test {

// Counts a window's drawn frames. With the threaded render loop, frameSwapped
// comes from the render thread: a QSignalSpy there is called on that thread
// and can be called while it is being destroyed on ours. Here each frame is
// counted on the test's thread instead, and a frame still queued when the
// counter goes is dropped with it.
class FramesDrawn : public QObject {
public:
    explicit FramesDrawn(QQuickWindow *window)
    {
        connect(
            window, &QQuickWindow::frameSwapped, this, [this] { ++m_count; }, Qt::QueuedConnection);
    }

    // True when a frame was drawn within `ms`.
    bool wait(int ms = 5000)
    {
        const int before = m_count;
        return QTest::qWaitFor([&] { return m_count > before; }, ms);
    }
    int count() const { return m_count; }
    void clear() { m_count = 0; }

private:
    int m_count = 0;
};

} // namespace vokarin::test
