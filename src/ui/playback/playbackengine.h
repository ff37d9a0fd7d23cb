#pragma once

#include "ui/playback/hlsplayer.h"
#include "ui/playback/mpvplayer.h"

#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QNetworkAccessManager;

namespace vokarin {

class Preferences;

/// Plays one source at a time on the player screen's mpv player: an MP4
/// straight on it, anything else through one HLS player kept for the
/// whole screen. Reports what happens as facts (a failure and its kind, the
/// end, a stall, playing) and takes the recovery steps; what the viewer is
/// told is the screen's to decide. Applies the stored volume and keeps the
/// screen's time values current.
class PlaybackEngine : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the player screen with its preferences")

    Q_PROPERTY(vokarin::MpvPlayer *player READ player WRITE setPlayer NOTIFY playerChanged)
    /// Seconds: mpv's, or the target of a seek until mpv reports from there.
    Q_PROPERTY(double position READ position NOTIFY timeChanged)
    Q_PROPERTY(double duration READ duration NOTIFY timeChanged)
    Q_PROPERTY(bool paused READ paused NOTIFY timeChanged)
    Q_PROPERTY(bool buffering READ buffering NOTIFY bufferingChanged)
    Q_PROPERTY(double bufferPosition READ bufferPosition NOTIFY bufferPositionChanged)
    Q_PROPERTY(double volume READ volume NOTIFY volumeChanged)
    /// The source played to its end: paused on its last picture, the
    /// position at the duration.
    Q_PROPERTY(bool ended READ ended NOTIFY endedChanged)
    /// What stopped playing, `None` while nothing did; nothing is on its way
    /// until the user acts.
    Q_PROPERTY(vokarin::PlaybackEngine::Failure failure READ failure NOTIFY failureChanged)

public:
    enum class Failure {
        None,
        /// The source is absent, empty or not a web address.
        MissingSource,
        /// The service plays the source to signed-in users only.
        SignedInOnly,
        /// The source, its playlists or its segments could not be fetched,
        /// or the stream broke off.
        Network,
        /// What was fetched could not be played.
        Media,
    };
    Q_ENUM(Failure)

    static constexpr int bufferRecoveryDelayMs = 500;
    /// A source that ends further than this before its duration was cut off
    /// (its remaining segments failed), not played to its end.
    static constexpr double endSlackSeconds = 1.5;
    /// mpv reporting a position this close to a seek's target has arrived
    /// there (it lands on the target, give or take a frame or a keyframe).
    static constexpr double seekArrivalSeconds = 1.0;

    PlaybackEngine(Preferences &preferences, QNetworkAccessManager &network, QObject *parent = nullptr);

    [[nodiscard]] MpvPlayer *player() const { return m_player; }
    void setPlayer(MpvPlayer *player);

    /// Plays the `src` of a source (a text; anything else counts as missing).
    Q_INVOKABLE void playSource(const QJsonValue &url);
    /// Stops loading, and 500 ms later empties the buffer and loads and plays
    /// again from the position reached.
    Q_INVOKABLE void recoverBuffer();
    /// Clamps to 0..100, stores it and applies it.
    Q_INVOKABLE void setVolume(double volume);
    /// Plays when the player is paused (the paused flag follows once it
    /// plays), else pauses at once. At the end of a source it plays it again
    /// from the start; after a source was cut off it loads it again at the
    /// position reached.
    void togglePlay();
    /// Stops what plays: nothing is shown or heard until the next source.
    void stop();
    /// Goes to the nearest whole second of `seconds` (halves upward), lowered
    /// to the duration and raised to 0; the position is the target at
    /// once. Nothing without a player or a number. A source that is still
    /// opening is sought as soon as it is open, so a resume right after
    /// `playSource` lands in the new source, not the old one.
    Q_INVOKABLE void seekTo(const QJsonValue &seconds);

    /// The screen's HLS player; none before the first stream or after a fatal
    /// failure that ended it.
    [[nodiscard]] HlsPlayer *hlsPlayer() const { return m_hls; }

    [[nodiscard]] double position() const { return m_position; }
    [[nodiscard]] double duration() const { return m_duration; }
    [[nodiscard]] bool paused() const { return m_paused; }
    [[nodiscard]] bool buffering() const { return m_buffering; }
    [[nodiscard]] double bufferPosition() const { return m_bufferPosition; }
    [[nodiscard]] double volume() const { return m_volume; }
    [[nodiscard]] bool ended() const { return m_ended; }
    [[nodiscard]] Failure failure() const { return m_failure; }

Q_SIGNALS:
    void playerChanged();
    void timeChanged();
    void bufferingChanged();
    void bufferPositionChanged();
    void volumeChanged();
    void endedChanged();
    void failureChanged();
    /// A failure of `kind` happened: once for each, also when the last one
    /// was of the same kind.
    void failed(vokarin::PlaybackEngine::Failure kind);
    /// Playback runs: after a start, a stall, a seek or a pause.
    void playing();
    /// Every play request asks the screen to start its controls' fade timer
    /// when that is not running yet.
    void controlsFadeRequested();

private:
    void createHlsPlayer();
    void onHlsError(const HlsError &error);
    void onPlayerFileEnded(quint64 token, MpvPlayer::EndReason reason, int code);
    /// The failure and its console line; `record` follows the line
    /// ("Network error" + the error record or mpv's code).
    template<typename Record> void reportFailure(FailureKind kind, const Record &record);
    void fail(Failure kind);
    void setBuffering(bool buffering);
    void setBufferPosition(double seconds);
    void setPaused(bool paused);
    void onPlayerFileLoaded(quint64 token);
    void onPlayerEnded();
    void setEnded(bool ended);
    void setFailure(Failure failure);
    /// Loads the source that was cut off again where it stopped.
    void resumeCutSource();

    Preferences &m_preferences;
    QNetworkAccessManager &m_network;
    QPointer<MpvPlayer> m_player;
    QPointer<HlsPlayer> m_hls;
    quint64 m_directToken = 0;
    QUrl m_directUrl;
    // Where the source playing was cut off, until it is loaded again.
    std::optional<double> m_cutAt;
    bool m_mediaRecoveryTried = false;
    // From a load until the player has opened a file loaded after it.
    bool m_opening = false;
    quint64 m_tokenBeforeOpening = 0;
    std::optional<double> m_pendingSeek;
    // The target of the last seek, the position until mpv reports from there.
    std::optional<double> m_heldAt;

    double m_position = 0;
    double m_duration = 3599;
    bool m_paused = true;
    bool m_buffering = false;
    double m_bufferPosition = 0;
    double m_volume;
    bool m_ended = false;
    Failure m_failure = Failure::None;
};

} // namespace vokarin
