#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace vokarin {

/// Moves a video item into a small window of its own and back. The item keeps
/// playing throughout; its renderer follows it to the other window.
class PictureInPicture : public QObject {
    Q_OBJECT
    QML_ELEMENT

    /// The item to take over; it returns to the parent it had on entering.
    Q_PROPERTY(QQuickItem *video READ video WRITE setVideo NOTIFY videoChanged)
    /// The small window, hidden while not in use.
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)

public:
    explicit PictureInPicture(QObject *parent = nullptr);
    ~PictureInPicture() override;

    [[nodiscard]] QQuickItem *video() const { return m_video; }
    void setVideo(QQuickItem *video);
    [[nodiscard]] QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);
    [[nodiscard]] bool active() const { return m_active; }

    /// Leaves picture-in-picture when in it, enters it otherwise.
    Q_INVOKABLE void toggle();
    Q_INVOKABLE void enter();
    Q_INVOKABLE void leave();

Q_SIGNALS:
    void videoChanged();
    void windowChanged();
    void activeChanged();

private:
    QPointer<QQuickItem> m_video;
    QPointer<QQuickWindow> m_window;
    QPointer<QQuickItem> m_home;
    bool m_active = false;
};

} // namespace vokarin
