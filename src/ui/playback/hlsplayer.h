#pragma once

#include "ui/playback/hlsplaylist.h"
#include "ui/playback/mpvplayer.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

class QDebug;
class QNetworkAccessManager;
class QNetworkReply;

namespace vokarin {

struct PlaylistRead;

/// Which step of playing a stream failed. The console shows each under the
/// name a web HLS player gives it ("manifestLoadError", …).
enum class HlsErrorDetail {
    /// The playlist given could not be fetched.
    ManifestLoad,
    /// The playlist given is not an HLS playlist.
    ManifestParsing,
    /// The variant's playlist could not be fetched.
    LevelLoad,
    /// A segment could not be fetched.
    FragLoad,
    /// A segment was fetched but could not be read.
    FragParsing,
    /// The buffer is full and cannot feed playback; recoverable.
    BufferFull,
    /// Anything else mpv failed the stream with.
    Internal,
};

/// What an HLS player reports when something fails.
struct HlsError {
    FailureKind type = FailureKind::Other;
    HlsErrorDetail detail = HlsErrorDetail::Internal;
    /// A fatal error ended the stream; the others leave it playing.
    bool fatal = true;
    QUrl url;
    /// mpv's error code or the HTTP status, when there is one.
    int code = 0;
};

/// The record as the console shows it: {type, details, fatal, url, code}.
QDebug operator<<(QDebug debug, const HlsError &error);

/// A master (or media) playlist read and ready to play.
struct HlsManifest {
    QUrl url;
    /// The variants, in the playlist's order; one for a media playlist.
    QList<HlsVariant> levels;
};

/// The record as the console shows it: {url, levels: [{url, width, height, bitrate}]}.
QDebug operator<<(QDebug debug, const HlsManifest &manifest);

/// The buffer of the variant being played reaches into another fragment
/// (segment): told once per fragment.
struct HlsFragmentLoad {
    QUrl url;
    /// End of the buffered range ahead, in seconds of media time.
    double targetBufferTime = 0;
};

/// The record as the console shows it: {url, targetBufferTime}.
QDebug operator<<(QDebug debug, const HlsFragmentLoad &load);

/// Adaptive streaming on an mpv player. It reads the master playlist itself
/// and hands mpv one variant: mpv's own choice (hls-bitrate) knows bandwidth
/// only, not the size of the view, and it cannot change variant while it plays.
/// The variant is the shortest that fills the video's height on screen
/// (`chooseVariant`); a resize that makes the view taller than it reloads the
/// better variant at the position reached, a smaller view keeps it.
class HlsPlayer : public QObject {
    Q_OBJECT

public:
    /// Quiet time after the last resize before the variant is chosen again:
    /// a window dragged to a new size reloads once, not at every step.
    static constexpr int resizeSettleMs = 300;
    /// The fragment length assumed where the variant's own segments are not
    /// known (mpv alone reads a master's variant playlists).
    static constexpr double assumedFragmentSeconds = 4;
    /// Media kept behind the position, and the most bytes that may take.
    static constexpr qint64 backBufferSeconds = 60;
    static constexpr qint64 maxBackBytes = 60'000'000;
    /// A playlist larger than this is no playlist a player can use: a long
    /// episode's media playlist is a few hundred kilobytes.
    static constexpr qint64 maxPlaylistBytes = 4 * 1024 * 1024;

    explicit HlsPlayer(QNetworkAccessManager &network, QObject *parent = nullptr);
    ~HlsPlayer() override;

    /// Starts fetching the playlist at `url`; playing starts once there is
    /// also an mpv player to play it.
    void loadSource(const QUrl &url);
    /// Plays on `player` from now on.
    void setPlayer(MpvPlayer *player);
    [[nodiscard]] MpvPlayer *player() const { return m_player; }

    /// Stops reading the stream (mpv unloads it) and keeps the position.
    void stopLoading();
    /// Reads the stream again from where `stopLoading` left it.
    void startLoading();
    /// Reloads the variant at the position reached.
    void reload();

    /// The variant being played; empty before one is chosen.
    [[nodiscard]] HlsVariant currentVariant() const;

Q_SIGNALS:
    /// The stream has an mpv player to play on.
    void playerSet();
    void manifestParsed(const vokarin::HlsManifest &manifest);
    void fragLoading(const vokarin::HlsFragmentLoad &load);
    void error(const vokarin::HlsError &error);

private:
    void onPlaylist(const PlaylistRead &read, quint64 generation);
    void playVariant(double startAt);
    void onFileEnded(quint64 token, MpvPlayer::EndReason reason, int code);
    void classifyUndecodable(quint64 token, int code);
    void onDisplayResized();
    void onCacheEnd();
    [[nodiscard]] bool ownsPlayer() const;
    void fail(FailureKind type, HlsErrorDetail detail, int code = 0);

    QNetworkAccessManager &m_network;
    QPointer<MpvPlayer> m_player;
    QUrl m_url;
    quint64 m_generation = 0;
    bool m_manifestReady = false;
    QList<HlsVariant> m_variants;
    QUrl m_firstSegment;
    int m_level = -1;
    bool m_loading = true;
    double m_resumeAt = 0;
    quint64 m_token = 0;
    QTimer m_resizeSettle;
    // The segments of the variant being played, when known, and the one
    // whose loading was told last.
    QList<double> m_segmentEnds;
    int m_toldFragment = -1;
};

} // namespace vokarin

Q_DECLARE_METATYPE(vokarin::HlsError)
Q_DECLARE_METATYPE(vokarin::HlsManifest)
Q_DECLARE_METATYPE(vokarin::HlsFragmentLoad)
