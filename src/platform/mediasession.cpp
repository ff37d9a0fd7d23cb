/*
 * Keeps the state the player's screen reports and tells the system's side when it changes. The
 * setters that announce a change drop an equal value and store a new one before emitting, so a
 * slot that reads back sees it.
 */
#include "platform/mediasession.h"

namespace vokarin {

void MediaSession::setTrack(const MediaTrack &track)
{
    if (track == m_track)
        return;
    m_track = track;
    Q_EMIT trackChanged();
}

void MediaSession::setPlaying(bool playing)
{
    if (playing == m_playing)
        return;
    m_playing = playing;
    Q_EMIT playingChanged();
}

void MediaSession::setRate(double rate)
{
    if (rate == m_rate)
        return;
    m_rate = rate;
    Q_EMIT rateChanged();
}

void MediaSession::setVolume(double volume)
{
    if (volume == m_volume)
        return;
    m_volume = volume;
    Q_EMIT volumeChanged();
}

void MediaSession::setCanGoNext(bool can)
{
    if (can == m_canGoNext)
        return;
    m_canGoNext = can;
    Q_EMIT canGoNextChanged();
}

void MediaSession::announceSeek(double seconds)
{
    // Not compared with the old position: a seek to the same second is announced too.
    m_position = seconds;
    Q_EMIT seeked(seconds);
}

void MediaSession::setRateRange(double minimum, double maximum)
{
    m_minimumRate = minimum;
    m_maximumRate = maximum;
}

} // namespace vokarin
