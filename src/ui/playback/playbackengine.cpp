#include "ui/playback/playbackengine.h"

#include "services/preferences/preferences.h"
#include "services/sources/qualities.h"
#include "ui/store/store.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace vokarin {

PlaybackEngine::PlaybackEngine(Store &store, Preferences &preferences, QNetworkAccessManager &network,
                               QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_preferences(preferences)
    , m_network(network)
    , m_volume(preferences.volume())
{
}

void PlaybackEngine::setSurface(MpvPlayer *surface)
{
    if (m_surface == surface)
        return;
    if (m_surface)
        m_surface->disconnect(this);
    m_surface = surface;
    if (surface) {
        connect(surface, &MpvPlayer::timeUpdate, this, [this] {
            m_livePosition = m_position = m_surface->position();
            m_liveDuration = m_duration = m_surface->duration();
            m_livePaused = m_paused = m_surface->paused();
            Q_EMIT timeChanged();
        });
        connect(surface, &MpvPlayer::waiting, this, [this] { setBuffering(true); });
        connect(surface, &MpvPlayer::playing, this, [this] {
            setBuffering(false);
            m_store.setPlayerMessage(QString());
        });
        // A refused play changes nothing and is not reported.
        connect(surface, &MpvPlayer::playStarted, this, [this] { setPausedFlags(false); });
        connect(surface, &MpvPlayer::fileEnded, this, &PlaybackEngine::onSurfaceFileEnded);
        connect(surface, &MpvPlayer::fileLoaded, this, &PlaybackEngine::onSurfaceFileLoaded);
    }
    Q_EMIT surfaceChanged();
}

void PlaybackEngine::playSource(const QJsonValue &source)
{
    const QString given = source.toString();
    if (given.isEmpty()) {
        m_store.setPlayerMessage(missingSourceMessage);
        return;
    }
    if (given == QLatin1String("only_auth")) {
        m_store.setPlayerMessage(signedInOnlyMessage);
        return;
    }
    // mpv opens far more than web addresses (local files, its own protocols,
    // edit lists): a source that is not one is not a source at all.
    const std::optional<QString> playable = playableSource(given);
    if (!playable) {
        qCWarning(lcPlayback) << "refused a source that is not a web address";
        m_store.setPlayerMessage(missingSourceMessage);
        return;
    }
    const QString url = *playable;
    if (!m_surface)
        return;

    m_mediaRecoveryTried = false;
    m_opening = true;
    m_tokenBeforeOpening = m_surface->newestToken();
    m_pendingSeek.reset();
    if (!m_hls)
        createHlsPlayer();
    // Only the last three characters decide: "….mp4?token=…" is streamed.
    if (url.endsWith(QLatin1String("mp4"))) {
        // The stream must not take the surface back when its playlist
        // arrives after the file has replaced it.
        m_hls->stopLoading();
        m_directToken = m_surface->loadFile(QUrl(url));
    } else {
        m_directToken = 0;
        m_hls->loadSource(QUrl(url));
        m_hls->attachMedia(m_surface);
    }

    setVolume(m_preferences.volume());
    m_surface->play();
    Q_EMIT controlsFadeRequested();
}

void PlaybackEngine::createHlsPlayer()
{
    m_hls = new HlsPlayer(m_network, this);
    connect(m_hls, &HlsPlayer::mediaAttached, this, [this] {
        if (m_surface)
            m_surface->play();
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
        m_store.setPlayerMessage(networkErrorMessage);
        qCWarning(lcPlayback) << "Network error" << record;
        break;
    case FailureKind::Media:
        m_store.setPlayerMessage(loadErrorMessage);
        qCWarning(lcPlayback) << "Media error" << record;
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
                m_hls->recoverMediaError();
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

// A file played straight on the surface has no HLS player to report for it;
// its failures get the same messages, so that the screen does not wait for
// ever with nothing said.
void PlaybackEngine::onSurfaceFileEnded(quint64 token, MpvPlayer::EndReason reason, int code)
{
    if (!token || token != m_directToken || reason != MpvPlayer::EndReason::Error)
        return;
    reportFailure(endFileFailure(code), code);
}

void PlaybackEngine::recoverBuffer()
{
    if (!m_hls || !m_hls->media())
        return;
    m_hls->stopLoading();
    QTimer::singleShot(bufferRecoveryDelayMs, this, [this, hls = m_hls] {
        if (!hls || hls != m_hls || !hls->media())
            return;
        // mpv's buffer is the demuxer cache of the loaded file: stopping the
        // stream unloaded it, and with it the buffer. drop-buffers is not
        // used: mpv resumes from where its read-ahead had got to.
        if (hls->media()->idle())
            qCInfo(lcPlayback) << "Buffer successfully cleared";
        else
            qCWarning(lcPlayback) << "Error clearing buffer: "
                                  << "the stream is still loaded";
        hls->startLoading();
        if (m_surface)
            m_surface->play();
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
    if (m_surface)
        m_surface->setVolume(volume / 100);
}

void PlaybackEngine::togglePlay()
{
    if (!m_surface)
        return;
    if (m_surface->paused()) {
        m_surface->play();
        return;
    }
    m_surface->pause();
    setPausedFlags(true);
}

void PlaybackEngine::seekTo(const QJsonValue &seconds)
{
    if (!m_surface || !seconds.isDouble())
        return;
    double target = std::floor(seconds.toDouble() + 0.5);
    if (target > m_liveDuration)
        target = m_liveDuration;
    if (target < 0)
        target = 0;
    if (!std::isfinite(target))
        return;
    if (m_opening)
        m_pendingSeek = target;
    else
        m_surface->seek(target);
    if (m_position != target) {
        m_position = target;
        Q_EMIT timeChanged();
    }
}

void PlaybackEngine::onSurfaceFileLoaded(quint64 token)
{
    // Tokens grow with every load: an older file that opens late is not the
    // source asked for.
    if (!m_opening || token <= m_tokenBeforeOpening)
        return;
    m_opening = false;
    if (m_pendingSeek) {
        m_surface->seek(*m_pendingSeek);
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

void PlaybackEngine::setPausedFlags(bool paused)
{
    m_livePaused = m_paused = paused;
    Q_EMIT timeChanged();
}

} // namespace vokarin
