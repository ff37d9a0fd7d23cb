#include "ui/playback/playbackengine.h"

#include "services/preferences/preferences.h"
#include "services/sources/qualities.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace vokarin {

PlaybackEngine::PlaybackEngine(Preferences &preferences, QNetworkAccessManager &network, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_network(network)
    , m_volume(preferences.volume())
{
}

void PlaybackEngine::setPlayer(MpvPlayer *player)
{
    if (m_player == player)
        return;
    if (m_player)
        m_player->disconnect(this);
    m_player = player;
    if (player) {
        connect(player, &MpvPlayer::timeUpdate, this, [this] {
            m_duration = m_player->duration();
            const double reported = m_player->position();
            // Until mpv reports from where a seek went, what it reports is
            // from before it: the position stays the seek's target.
            if (m_heldAt && std::abs(reported - *m_heldAt) <= seekArrivalSeconds)
                m_heldAt.reset();
            // mpv's clock runs a frame past the duration at the end: the
            // timeline stays full.
            if (m_ended && std::isfinite(m_duration))
                m_position = m_duration;
            else if (!m_heldAt)
                m_position = reported;
            // At the end it is paused, whatever order mpv reports the end
            // and its pause in.
            m_paused = m_ended || m_player->paused();
            Q_EMIT timeChanged();
        });
        connect(player, &MpvPlayer::waiting, this, [this] { setBuffering(true); });
        connect(player, &MpvPlayer::playing, this, [this] {
            setBuffering(false);
            setEnded(false);
            setFailure(Failure::None);
            Q_EMIT playing();
        });
        // A seek while paused ends paused, on the new picture: nothing more
        // is on its way.
        connect(player, &MpvPlayer::seeked, this, [this] {
            m_heldAt.reset();
            if (m_player->paused())
                setBuffering(false);
        });
        connect(player, &MpvPlayer::ended, this, &PlaybackEngine::onPlayerEnded);
        // A refused play changes nothing and is not reported.
        connect(player, &MpvPlayer::playStarted, this, [this] { setPaused(false); });
        connect(player, &MpvPlayer::fileEnded, this, &PlaybackEngine::onPlayerFileEnded);
        connect(player, &MpvPlayer::fileLoaded, this, &PlaybackEngine::onPlayerFileLoaded);
    }
    Q_EMIT playerChanged();
}

void PlaybackEngine::playSource(const QJsonValue &source)
{
    const QString given = source.toString();
    const bool signedInOnly = given == QLatin1String("only_auth");
    // mpv opens far more than web addresses (local files, its own protocols,
    // edit lists): a source that is not one is not a source at all.
    const std::optional<QString> playable =
        given.isEmpty() || signedInOnly ? std::nullopt : playableSource(given);
    if (!playable) {
        if (!given.isEmpty() && !signedInOnly)
            qCWarning(lcPlayback) << "refused a source that is not a web address";
        // What played before belongs to another episode: it must not go on
        // under this one's name.
        stop();
        fail(signedInOnly ? Failure::SignedInOnly : Failure::MissingSource);
        return;
    }
    const QString url = *playable;
    if (!m_player)
        return;

    m_mediaRecoveryTried = false;
    m_cutAt.reset();
    setEnded(false);
    setFailure(Failure::None);
    m_opening = true;
    m_tokenBeforeOpening = m_player->newestToken();
    m_pendingSeek.reset();
    m_heldAt.reset();
    if (!m_hls)
        createHlsPlayer();
    // Only the last three characters decide: "….mp4?token=…" is streamed.
    if (url.endsWith(QLatin1String("mp4"))) {
        // The stream must not take the player back when its playlist
        // arrives after the file has replaced it.
        m_hls->stopLoading();
        m_directUrl = QUrl(url);
        m_directToken = m_player->loadFile(m_directUrl);
    } else {
        m_directToken = 0;
        m_hls->loadSource(QUrl(url));
        m_hls->setPlayer(m_player);
    }

    setVolume(m_preferences.volume());
    m_player->play();
    Q_EMIT controlsFadeRequested();
}

void PlaybackEngine::createHlsPlayer()
{
    m_hls = new HlsPlayer(m_network, this);
    connect(m_hls, &HlsPlayer::playerSet, this, [this] {
        if (m_player)
            m_player->play();
    });
    connect(m_hls, &HlsPlayer::error, this, &PlaybackEngine::onHlsError);
    connect(m_hls, &HlsPlayer::manifestParsed, this,
            [](const HlsManifest &manifest) {
                qCInfo(lcPlayback).noquote()
                    << QStringLiteral("manifest loaded, found %1 quality level").arg(manifest.levels.size())
                    << manifest;
            });
    connect(m_hls, &HlsPlayer::fragLoading, this, [this](const HlsFragmentLoad &load) {
        qCDebug(lcPlayback) << "FRAG_LOADING" << load << load.targetBufferTime;
        setBufferPosition(load.targetBufferTime);
    });
}

template<typename Record> void PlaybackEngine::reportFailure(FailureKind kind, const Record &record)
{
    switch (kind) {
    case FailureKind::Network:
        qCWarning(lcPlayback) << "Network error" << record;
        fail(Failure::Network);
        break;
    case FailureKind::Media:
        qCWarning(lcPlayback) << "Media error" << record;
        fail(Failure::Media);
        break;
    case FailureKind::Other:
        // Nothing the user can act on: the screen keeps what it shows.
        break;
    }
}

void PlaybackEngine::onHlsError(const HlsError &error)
{
    qCWarning(lcPlayback) << error;
    if (error.fatal) {
        reportFailure(error.type, error);
        if (error.type == FailureKind::Media) {
            // One reload per source: a stream that fails again the same way
            // would otherwise reload for ever.
            if (!m_mediaRecoveryTried) {
                m_mediaRecoveryTried = true;
                m_hls->reload();
            }
        } else if (error.type == FailureKind::Other) {
            m_hls->deleteLater();
            m_hls = nullptr;
        }
        return;
    }
    if (error.detail == HlsErrorDetail::BufferFull) {
        qCWarning(lcPlayback) << "Buffer full error encountered, attempting to recover";
        recoverBuffer();
    }
}

// A file played straight on the player has no HLS player to report for it;
// its failures get the same messages, so that the screen does not wait for
// ever with nothing said.
void PlaybackEngine::onPlayerFileEnded(quint64 token, MpvPlayer::EndReason reason, int code)
{
    if (!token || token != m_directToken || reason != MpvPlayer::EndReason::Error)
        return;
    reportFailure(endFileFailure(code), code);
}

void PlaybackEngine::recoverBuffer()
{
    if (!m_hls || !m_hls->player())
        return;
    m_hls->stopLoading();
    QTimer::singleShot(bufferRecoveryDelayMs, this, [this, hls = m_hls] {
        if (!hls || hls != m_hls || !hls->player())
            return;
        // mpv's buffer is the demuxer cache of the loaded file: stopping the
        // stream unloaded it, and with it the buffer. drop-buffers is not
        // used: mpv resumes from where its read-ahead had got to.
        if (hls->player()->idle())
            qCInfo(lcPlayback) << "Buffer successfully cleared";
        else
            qCWarning(lcPlayback) << "Error clearing buffer: "
                                  << "the stream is still loaded";
        hls->startLoading();
        if (m_player)
            m_player->play();
    });
}

void PlaybackEngine::setVolume(double volume)
{
    // Not a number would be stored as text that never reads back as a volume.
    if (std::isnan(volume))
        return;
    volume = std::clamp(volume, 0.0, 100.0);
    m_preferences.setVolume(volume);
    if (m_volume != volume) {
        m_volume = volume;
        Q_EMIT volumeChanged();
    }
    if (m_player)
        m_player->setVolume(volume / 100);
}

void PlaybackEngine::togglePlay()
{
    if (!m_player)
        return;
    if (m_cutAt) {
        resumeCutSource();
        return;
    }
    if (m_ended) {
        seekTo(0);
        m_player->play();
        return;
    }
    if (m_player->paused()) {
        m_player->play();
        return;
    }
    m_player->pause();
    setPaused(true);
}

void PlaybackEngine::stop()
{
    m_opening = false;
    m_pendingSeek.reset();
    m_heldAt.reset();
    m_cutAt.reset();
    setEnded(false);
    if (m_hls)
        m_hls->stopLoading();
    if (m_player)
        m_player->stop();
    m_directToken = 0;
    m_position = 0;
    Q_EMIT timeChanged();
}

void PlaybackEngine::onPlayerEnded()
{
    m_heldAt.reset();
    const double position = m_player->position();
    const double duration = m_player->duration();
    if (duration > 0 && position < duration - endSlackSeconds) {
        // What is left could not be fetched: mpv skipped the segments it
        // could not get and ran out. The position stays where the picture
        // stopped, for the save and for trying again.
        m_cutAt = position;
        setPaused(true);
        reportFailure(FailureKind::Network, QStringLiteral("the stream broke off at %1 s of %2 s")
                                                .arg(position, 0, 'f', 1)
                                                .arg(duration, 0, 'f', 1));
        return;
    }
    if (std::isfinite(duration)) {
        m_position = duration;
        m_duration = duration;
    }
    m_paused = true;
    setEnded(true);
    Q_EMIT timeChanged();
}

void PlaybackEngine::resumeCutSource()
{
    const double at = *m_cutAt;
    m_cutAt.reset();
    setFailure(Failure::None);
    if (m_directToken) {
        m_directToken = m_player->loadFile(m_directUrl, QStringLiteral("start=%1").arg(at, 0, 'f', 3));
    } else if (m_hls) {
        m_hls->reload();
    }
    m_player->play();
}

void PlaybackEngine::setEnded(bool ended)
{
    if (m_ended == ended)
        return;
    m_ended = ended;
    Q_EMIT endedChanged();
}

void PlaybackEngine::fail(Failure kind)
{
    setFailure(kind);
    Q_EMIT failed(kind);
}

void PlaybackEngine::setFailure(Failure failure)
{
    if (m_failure == failure)
        return;
    m_failure = failure;
    Q_EMIT failureChanged();
}

void PlaybackEngine::seekTo(const QJsonValue &seconds)
{
    if (!m_player || !seconds.isDouble())
        return;
    double target = std::floor(seconds.toDouble() + 0.5);
    if (target > m_duration)
        target = m_duration;
    if (target < 0)
        target = 0;
    if (!std::isfinite(target))
        return;
    // A seek leaves the end, and is a try again after a cut: mpv fetches
    // what the new position needs.
    setEnded(false);
    if (m_cutAt) {
        m_cutAt.reset();
        setFailure(Failure::None);
    }
    if (m_opening)
        m_pendingSeek = target;
    else
        m_player->seek(target);
    m_heldAt = target;
    if (m_position != target) {
        m_position = target;
        Q_EMIT timeChanged();
    }
}

void PlaybackEngine::onPlayerFileLoaded(quint64 token)
{
    // Tokens grow with every load: an older file that opens late is not the
    // source asked for.
    if (!m_opening || token <= m_tokenBeforeOpening)
        return;
    m_opening = false;
    if (m_pendingSeek) {
        m_player->seek(*m_pendingSeek);
        m_pendingSeek.reset();
    }
}

void PlaybackEngine::setBuffering(bool buffering)
{
    if (m_buffering == buffering)
        return;
    m_buffering = buffering;
    Q_EMIT bufferingChanged();
}

void PlaybackEngine::setBufferPosition(double seconds)
{
    if (m_bufferPosition == seconds)
        return;
    m_bufferPosition = seconds;
    Q_EMIT bufferPositionChanged();
}

void PlaybackEngine::setPaused(bool paused)
{
    m_paused = paused;
    Q_EMIT timeChanged();
}

} // namespace vokarin
