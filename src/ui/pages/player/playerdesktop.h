#pragma once

#include "platform/mediasession.h"
#include "platform/screensaverinhibitor.h"

#include <QElapsedTimer>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QWindow>

namespace vokarin {

class PlayerController;
class PlayerSelection;

/// The player screen as the desktop sees it while the screen is open: its
/// episode and state for the media keys and "now playing" widgets, their
/// requests turned into the screen's own actions, and the screen kept from
/// blanking while the video plays. Ends with the screen.
class PlayerDesktop : public QObject {
    Q_OBJECT

public:
    static inline const QString busName = QStringLiteral("org.mpris.MediaPlayer2.vokarin");
    static inline const QString identity = QStringLiteral("vokarin");
    static inline const QString desktopEntry = QStringLiteral("net.vokarin.papp");
    static inline const QString inhibitReason = QStringLiteral("Воспроизведение видео");
    /// A position further than this from where playing on would have taken
    /// it was a seek.
    static constexpr double seekTolerance = 1.5;

    /// `controller` and `selection` outlive this object.
    PlayerDesktop(PlayerController &controller, PlayerSelection &selection, QObject *parent = nullptr);

    /// The window a "raise" from the desktop brings to the front.
    void setWindow(QWindow *window) { m_window = window; }

    [[nodiscard]] MediaSession &session() { return m_session; }
    [[nodiscard]] ScreenSaverInhibitor &inhibitor() { return m_inhibitor; }

private:
    void updateTrack();
    void onTime();
    void raise();

    PlayerController &m_controller;
    PlayerSelection &m_selection;
    MediaSession m_session;
    ScreenSaverInhibitor m_inhibitor;
    QPointer<QWindow> m_window;
    double m_lastPosition = 0;
    QElapsedTimer m_sinceLastPosition;
};

/// The track the desktop is shown for an anime, episode and translation
/// record: "{number} серия", the anime's Russian title, the translation's
/// title and the poster; no id while any of the three is missing.
[[nodiscard]] MediaTrack mediaTrack(const QJsonValue &anime, const QJsonValue &episode,
                                    const QJsonValue &translation);

} // namespace vokarin
