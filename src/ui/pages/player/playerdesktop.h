#pragma once

#include "platform/mediasession.h"
#include "platform/screensaverinhibitor.h"

#include <QElapsedTimer>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QWindow>

namespace vokarin {

class PlaybackEngine;
class PlayerMenu;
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

    /// What the screen plays and how, for the desktop to show. The desktop's
    /// requests to play, pause, seek, change speed or go to the next episode
    /// are the screen's to carry out (`session()`); volume and raising the
    /// window are done here. The three outlive this object.
    PlayerDesktop(PlayerSelection &selection, PlaybackEngine &engine, PlayerMenu &menu,
                  QObject *parent = nullptr);

    /// The window a "raise" from the desktop brings to the front.
    void setWindow(QWindow *window) { m_window = window; }

    [[nodiscard]] MediaSession &session() { return m_session; }
    [[nodiscard]] ScreenSaverInhibitor &inhibitor() { return m_inhibitor; }

private:
    void updateTrack();
    void onTime();
    void raise();

    PlayerSelection &m_selection;
    PlaybackEngine &m_engine;
    PlayerMenu &m_menu;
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
