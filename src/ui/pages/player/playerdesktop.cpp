/*
 * Mirrors the player's episode, speed, volume, position and paused state into a desktop media
 * session, and keeps the screen from blanking while the video plays. State flows outwards through
 * the signals connected in the constructor; coming back, volume and raise requests are handled
 * here. The engine's time signal drives onTime, which also fills in the track's length and tells
 * seeks from ordinary progress.
 */
#include "ui/pages/player/playerdesktop.h"

#include "ui/pages/player/playermenu.h"
#include "ui/pages/player/playerselection.h"
#include "ui/pages/player/playertext.h"
#include "ui/playback/playbackengine.h"

#include <QJsonValue>
#include <QWindow>

#include <cmath>

namespace vokarin {

MediaTrack mediaTrack(const QJsonValue &anime, const QJsonValue &episode, const QJsonValue &translation)
{
    MediaTrack track;
    if (!anime.isObject() || !episode.isObject() || !translation.isObject())
        return track;
    // With 16 digits a large id stays written out, where the default six would turn 1234567 into
    // 1.23457e+06. Whole numbers get no decimal part, and 12.5 stays "12.5".
    const QString number = QString::number(numberOf(episode[QStringLiteral("number")]), 'g', 16);
    const QString translationTitle = translation[QStringLiteral("title")].toString();
    // The translation's title tells translations apart where an id may be
    // missing; the path built from the id keeps only what a bus path allows.
    track.id = QStringLiteral("%1_%2_%3")
                   .arg(QString::number(numberOf(anime[QStringLiteral("id")]), 'g', 16), number,
                        QString::number(qHash(translationTitle), 16));
    track.title = number + QStringLiteral(" серия");
    track.album = anime[QStringLiteral("titles")][QStringLiteral("russian")].toString();
    track.artist = translationTitle;
    const QString poster = anime[QStringLiteral("poster")].toString();
    if (!poster.isEmpty())
        track.artUrl = QUrl(poster);
    return track;
}

PlayerDesktop::PlayerDesktop(PlayerSelection &selection, PlaybackEngine &engine, PlayerMenu &menu,
                             QObject *parent)
    : QObject(parent)
    , m_selection(selection)
    , m_engine(engine)
    , m_menu(menu)
    , m_session(busName, identity, desktopEntry)
    , m_inhibitor(identity, inhibitReason)
{
    m_session.setRateRange(0.25, 2);
    m_session.setRate(menu.speed());
    // The session's volume is the engine's divided by 100, so 75 becomes 0.75; volumeRequested
    // multiplies it back.
    m_session.setVolume(engine.volume() / 100);
    updateTrack();

    connect(&selection, &PlayerSelection::changed, this, &PlayerDesktop::updateTrack);
    connect(&engine, &PlaybackEngine::timeChanged, this, &PlayerDesktop::onTime);
    connect(&engine, &PlaybackEngine::volumeChanged, this,
            [this] { m_session.setVolume(m_engine.volume() / 100); });
    connect(&menu, &PlayerMenu::speedChanged, this, [this] { m_session.setRate(m_menu.speed()); });
    connect(&m_session, &MediaSession::volumeRequested, this,
            [this](double volume) { m_engine.setVolume(volume * 100); });
    connect(&m_session, &MediaSession::raiseRequested, this, &PlayerDesktop::raise);

    // The clock must run before the first onTime, which calls restart() on it. Publishing comes
    // last, when track, rate and volume are already set.
    m_sinceLastPosition.start();
    m_session.publish();
}

void PlayerDesktop::updateTrack()
{
    MediaTrack track = mediaTrack(m_selection.anime(), m_selection.episode(), m_selection.translation());
    // A selection change that leaves the id alone keeps the known length; a new id starts at 0
    // until onTime learns the duration.
    track.length = m_session.track().id == track.id ? m_session.track().length : 0;
    m_session.setTrack(track);
}

void PlayerDesktop::onTime()
{
    const PlaybackEngine &engine = m_engine;
    const bool playing = !engine.paused();
    m_session.setPlaying(playing);
    // The screen stays lit while the video plays, not while it is paused.
    m_inhibitor.setInhibited(playing);

    // Comparing with the stored length avoids setting the same track again on each time signal.
    const double duration = engine.duration();
    if (std::isfinite(duration) && duration > 0 && duration != m_session.track().length &&
        !m_session.track().id.isEmpty()) {
        MediaTrack track = m_session.track();
        track.length = duration;
        m_session.setTrack(track);
    }

    const double position = engine.position();
    if (!std::isfinite(position))
        return;
    // At speed 2, half a second after position 100, 101 is expected: anything above 102.5 or below
    // 98.5 counts as a seek.
    const double elapsed = double(m_sinceLastPosition.restart()) / 1000;
    const double expected = m_lastPosition + (playing ? elapsed * m_menu.speed() : 0);
    // Playing on or standing still while loading is no seek; a jump back or
    // past where playing on would have got to is.
    const bool jumped = position < m_lastPosition - seekTolerance || position > expected + seekTolerance;
    m_lastPosition = position;
    if (jumped)
        m_session.announceSeek(position);
    else
        m_session.setPosition(position);
}

void PlayerDesktop::raise()
{
    if (!m_window)
        return;
    // Raising changes the stacking order but does not restore a minimised window, so that comes
    // first.
    if (m_window->windowState() & Qt::WindowMinimized)
        m_window->showNormal();
    m_window->raise();
    m_window->requestActivate();
}

} // namespace vokarin
