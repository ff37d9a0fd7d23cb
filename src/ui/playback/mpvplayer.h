#pragma once

#include <QHash>
#include <QLoggingCategory>
#include <QObject>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <memory>
#include <optional>

struct mpv_handle;
struct mpv_event;

Q_DECLARE_LOGGING_CATEGORY(lcPlayback)

namespace vokarin {

/// One libmpv instance, owned jointly by the player and the renderer that
/// draws it: the render context must be freed before mpv is destroyed, and the
/// renderer may outlive the player by a frame on the render thread.
using MpvHandle = std::shared_ptr<mpv_handle>;

/// The kinds of playback failure the player screen tells apart: each has its
/// own message for the user.
enum class FailureKind { Network, Media, Other };

/// What mpv's end-file error `code` (negative, from `MpvPlayer::fileEnded`)
/// means for the user. Every reader of mpv's error codes goes through here.
[[nodiscard]] FailureKind endFileFailure(int code);
/// Whether `code` says mpv refused a load as it was given (before fetching
/// anything), rather than failing what it fetched.
[[nodiscard]] bool loadRefused(int code);

/// How many threads decode a picture of `height` lines (0: not known yet) on
/// a machine of `cores`; 0 leaves the count to ffmpeg (a thread a core and
/// one more, up to 16).
[[nodiscard]] int decoderThreads(int height, int cores);

/// How many threads mpv's software scaler slices each picture into, drawn at
/// `pixels` on a machine of `cores`.
[[nodiscard]] int scalingThreads(QSize pixels, int cores);

/// The video surface's playback side: one mpv instance, its properties as
/// values read on the UI thread, its events as signals. mpv calls back on its
/// own threads; everything here is re-delivered on the UI thread.
class MpvPlayer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Each video item owns its player")

    Q_PROPERTY(double position READ position NOTIFY timeUpdate)
    Q_PROPERTY(double duration READ duration NOTIFY timeUpdate)
    Q_PROPERTY(bool paused READ paused NOTIFY timeUpdate)
    Q_PROPERTY(int videoHeight READ videoHeight NOTIFY videoHeightChanged)
    Q_PROPERTY(int displayHeight READ displayHeight NOTIFY displayHeightChanged)

public:
    enum class Output {
        /// Frames go to a render context that a video item creates.
        Renderer,
        /// No picture at all: for logic that needs no drawing.
        None,
    };

    /// mpv's reasons for ending a file, as delivered with `fileEnded`.
    enum class EndReason { Eof, Stop, Quit, Error, Redirect };
    Q_ENUM(EndReason)

    explicit MpvPlayer(Output output, QObject *parent = nullptr);
    ~MpvPlayer() override;

    [[nodiscard]] MpvHandle handle() const { return m_handle; }

    /// Loads are held back until frames have somewhere to go: mpv given a file
    /// before its render context exists fails the file ("No render context
    /// set"). Players without output are ready from the start.
    void setRenderReady(bool ready);
    [[nodiscard]] bool renderReady() const { return m_renderReady; }

    /// Replaces what plays with `url`. `fileOptions` are mpv per-file options
    /// ("start=12.5,demuxer=lavf"). Returns the token that `fileStarted` and
    /// `fileEnded` carry for this load.
    quint64 loadFile(const QUrl &url, const QString &fileOptions = {});
    /// Unloads the current file; this ends its network reads and frees its cache.
    void stop();
    /// Asks to play; answered with `playStarted` or `playRefused`.
    void play();
    void pause();
    void seek(double seconds);
    /// Loudness as a fraction 0..1 of full, linear in amplitude.
    void setVolume(double linear);
    /// Playback rate: 1 is normal speed.
    void setSpeed(double rate);

    /// The video item's height in device pixels, which caps the stream quality.
    void setDisplayHeight(int pixels);
    [[nodiscard]] int displayHeight() const { return m_displayHeight; }
    /// The size the picture is drawn at in software, in device pixels: mpv's
    /// scaler takes as many threads as it needs (`scalingThreads`).
    void setSoftwareSize(QSize pixels);

    /// Seconds; 0 before anything plays.
    [[nodiscard]] double position() const { return m_position; }
    /// Seconds; NaN while unknown.
    [[nodiscard]] double duration() const { return m_duration; }
    [[nodiscard]] bool paused() const { return m_paused; }
    /// Height of the decoded picture, 0 without one.
    [[nodiscard]] int videoHeight() const { return m_videoHeight; }
    /// End of the buffered range ahead, in seconds of media time; NaN without one.
    [[nodiscard]] double cacheEnd() const { return m_cacheEnd; }
    /// True while no file is loaded.
    [[nodiscard]] bool idle() const { return m_idle; }
    /// The file has played to its end and stays open, paused on its last
    /// picture, until it is sought back, replaced or stopped.
    [[nodiscard]] bool atEnd() const { return m_ended; }
    /// The token of the file loaded last (0 when none).
    [[nodiscard]] quint64 currentToken() const { return m_lastToken; }
    /// The newest token handed out, stopped or not: every later load has a larger one.
    [[nodiscard]] quint64 newestToken() const { return m_nextToken - 1; }

Q_SIGNALS:
    /// Position, duration or pause state moved.
    void timeUpdate();
    /// Playback stalls for data (buffering or seeking).
    void waiting();
    /// Playback runs (again) after starting, a stall or a pause.
    void playing();
    /// A seek has found its place. While playing, `playing` follows; while
    /// paused, this is the end of the wait.
    void seeked();
    /// The file played to its end (`atEnd`).
    void ended();
    void playStarted();
    void playRefused();
    void fileStarted(quint64 token);
    /// The file of `token` is open: it can be sought from now on.
    void fileLoaded(quint64 token);
    /// `error` is mpv's error code (negative) when `reason` is Error, else 0.
    void fileEnded(quint64 token, vokarin::MpvPlayer::EndReason reason, int error);
    void cacheEndChanged();
    void videoHeightChanged();
    void displayHeightChanged();
    /// The demuxer's packet queues hit their byte ceiling while a stream
    /// still starved: the buffer is full and cannot feed playback.
    void bufferFull();

private:
    void drainEvents();
    void handleEvent(const mpv_event &event);
    void issueLoad(quint64 token, const QUrl &url, const QString &fileOptions);
    void restoreVideo();

    MpvHandle m_handle;
    /// A drain is queued on the UI thread: mpv's wakeups while it waits need
    /// no other (each drain ends on a wait that costs a thread switch).
    std::atomic<bool> m_drainQueued = false;
    Output m_output;
    bool m_renderReady = false;
    bool m_videoLost = false;
    QByteArray m_videoTrack;
    struct PendingLoad {
        quint64 token;
        QUrl url;
        QString options;
    };
    std::optional<PendingLoad> m_pendingLoad;
    quint64 m_nextToken = 1;
    quint64 m_lastToken = 0;
    QHash<qint64, quint64> m_tokenByEntry;
    quint64 m_startedToken = 0;

    double m_position = 0;
    double m_duration;
    bool m_paused = true;
    bool m_coreIdle = true;
    bool m_idle = true;
    bool m_seeking = false;
    bool m_ended = false;
    int m_videoHeight = 0;
    int m_displayHeight = 0;
    int m_scalingThreads = 0;
    double m_cacheEnd;
};

} // namespace vokarin
