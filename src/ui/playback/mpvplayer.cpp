#include "ui/playback/mpvplayer.h"

#include "platform/platform.h"
#include "ui/playback/addresslog.h"
#include "ui/playback/libmpv.h"

#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

Q_LOGGING_CATEGORY(lcPlayback, "vokarin.playback")

namespace vokarin {

namespace {

// Property observations are told apart by their reply id.
enum Observed : quint64 {
    TimePos = 1,
    Duration,
    Pause,
    PausedForCache,
    CoreIdle,
    Seeking,
    CacheTime,
    VideoHeight,
    IdleActive,
    VideoTrack,
    EofReached,
};

// Asynchronous requests carry their kind in the reply id's top bits and a
// load token (when any) in the rest.
constexpr quint64 kindShift = 56;
enum Request : quint64 { LoadRequest = 1, PlayRequest = 2, OtherRequest = 3 };

quint64 requestId(Request kind, quint64 token = 0)
{
    return (quint64(kind) << kindShift) | token;
}

void setOption(mpv_handle *h, const char *name, const char *value)
{
    if (const int err = LibMpv::get().set_option_string(h, name, value); err < 0)
        qCWarning(lcPlayback) << "mpv option" << name << "refused:" << LibMpv::get().error_string(err);
}

void commandAsync(mpv_handle *h, std::initializer_list<const char *> args)
{
    std::vector<const char *> list(args);
    list.push_back(nullptr);
    LibMpv::get().command_async(h, requestId(OtherRequest), list.data());
}

MpvPlayer::EndReason endReason(int reason)
{
    switch (reason) {
    case MPV_END_FILE_REASON_EOF:
        return MpvPlayer::EndReason::Eof;
    case MPV_END_FILE_REASON_QUIT:
        return MpvPlayer::EndReason::Quit;
    case MPV_END_FILE_REASON_ERROR:
        return MpvPlayer::EndReason::Error;
    case MPV_END_FILE_REASON_REDIRECT:
        return MpvPlayer::EndReason::Redirect;
    default:
        return MpvPlayer::EndReason::Stop;
    }
}

// What mpv's threads freed stays in the process's heaps otherwise: packets
// and pictures are many small blocks, which no heap gives back by itself.
// Off the UI thread: trimming walks every heap.
void returnFreedMemorySoon()
{
    if (QThreadPool *pool = QThreadPool::globalInstance())
        pool->start([] { platform::returnFreedMemory(); });
}

} // namespace

FailureKind endFileFailure(int code)
{
    // mpv fails a file it could not fetch (HTTP 403/404, refused) with
    // "loading failed" and one it fetched but could not read with
    // "unrecognized file format"; anything else is neither for the user.
    static constexpr struct {
        int code;
        FailureKind kind;
    } table[] = {
        {MPV_ERROR_LOADING_FAILED, FailureKind::Network},
        {MPV_ERROR_UNKNOWN_FORMAT, FailureKind::Media},
        // A load mpv refused as given: nothing played, and nothing will
        // until another source is chosen.
        {MPV_ERROR_INVALID_PARAMETER, FailureKind::Media},
    };
    for (const auto &entry : table) {
        if (entry.code == code)
            return entry.kind;
    }
    return FailureKind::Other;
}

bool loadRefused(int code)
{
    return code == MPV_ERROR_INVALID_PARAMETER;
}

int decoderThreads(int height, int cores)
{
    // Each of ffmpeg's frame threads keeps pictures of its own, about 5 MiB
    // at 1080p: mpv alone peaked at 218 MiB on 15 cores against 132 MiB with
    // four threads, at the same CPU. Four decode 1080 lines with room to
    // spare on any x86-64 core; taller pictures may need every core.
    constexpr int tallestCapped = 1080;
    constexpr int capped = 4;
    if (height > tallestCapped)
        return 0;
    return std::min(std::max(cores, 1) + 1, capped);
}

int scalingThreads(QSize pixels, int cores)
{
    // mpv slices every picture into a thread a core by default, and waking
    // them costs more than it saves: mpv alone on 15 cores took 21 % of a
    // core for 1080p drawn in 1024 x 650, 14 % with one slice (24 % at 1080p
    // output, 13 of it scaling: 5 ms a picture). A slice per 1080p's worth of
    // pixels keeps a slow core's picture within a frame.
    constexpr qint64 perSlice = 1920 * 1080;
    const qint64 area = qint64(std::max(pixels.width(), 0)) * std::max(pixels.height(), 0);
    return int(std::clamp<qint64>((area + perSlice - 1) / perSlice, 1, std::max(cores, 1)));
}

MpvPlayer::MpvPlayer(Output output, QObject *parent)
    : QObject(parent)
    , m_handle(LibMpv::get().create(),
               [](mpv_handle *h) {
                   if (!h)
                       return;
                   LibMpv::get().terminate_destroy(h);
                   returnFreedMemorySoon();
               })
    , m_output(output)
    , m_duration(std::numeric_limits<double>::quiet_NaN())
    , m_cacheEnd(std::numeric_limits<double>::quiet_NaN())
{
    mpv_handle *h = m_handle.get();
    if (!h)
        qFatal("mpv could not be created");
    // Each source's packets and pictures come and go in large blocks.
    platform::keepLargeBlocksApart();

    setOption(h, "vo", output == Output::Renderer ? "libmpv" : "null");
    setOption(h, "hwdec", "auto-safe");
    setOption(h, "ytdl", "no");
    setOption(h, "terminal", "no");
    setOption(h, "idle", "yes");
    // At the end of a file mpv keeps it open, paused on its last picture:
    // the duration stays known, a seek back plays on, and nothing mistakes
    // the end for a file still to come.
    setOption(h, "keep-open", "yes");
    // Without a sound device the picture still plays, timed by mpv's clock;
    // otherwise a file that also loses its video (its render context moving
    // to another window) would end.
    setOption(h, "audio-fallback-to-null", "yes");
    setOption(h, "input-default-bindings", "no");
    setOption(h, "input-vo-keyboard", "no");
    setOption(h, "osc", "no");
    // None of mpv's built-in scripts has a job in an embedded player.
    setOption(h, "load-scripts", "no");
    setOption(h, "load-stats-overlay", "no");
    setOption(h, LibMpv::get().consoleScriptOption(), "no");
    setOption(h, "load-auto-profiles", "no");
    setOption(h, "config", "no");

    // The stream buffer, in mpv's demuxer cache:
    // - forward target 30 s and ceiling 60 s: mpv reads ahead the larger of
    //   demuxer-readahead-secs and cache-secs, so 30 s is the floor it always
    //   fills and 60 s the most it ever holds;
    // - 60 000 000 bytes: demuxer-max-bytes stops reading ahead at that size,
    //   whichever of the two limits comes first;
    // - 60 s kept behind the position: mpv bounds what it keeps behind in
    //   bytes only; demuxer-max-back-bytes of 60 000 000 holds 60 s of the
    //   1080p ladder's 8 Mb/s, and demuxer-seekable-cache lets a seek back
    //   inside it play without a new download;
    // - gaps up to 0.5 s: mpv plays across timestamp gaps by itself, there is
    //   no buffer with holes to jump;
    // - streamed, prefetched fragment loading and background demuxing: mpv's
    //   demuxer thread reads segments while the previous ones play.
    setOption(h, "cache", "yes");
    setOption(h, "demuxer-readahead-secs", "30");
    setOption(h, "cache-secs", "60");
    setOption(h, "demuxer-max-bytes", "60000000");
    setOption(h, "demuxer-max-back-bytes", "60000000");
    setOption(h, "demuxer-seekable-cache", "yes");
    setOption(h, "demuxer-thread", "yes");
    // Until the video item tells its size.
    m_scalingThreads = scalingThreads({}, QThread::idealThreadCount());
    setOption(h, "zimg-threads", QByteArray::number(m_scalingThreads).constData());
    // Until a file tells its height (an HLS variant does, per file).
    setOption(h, "vd-lavc-threads",
              QByteArray::number(decoderThreads(0, QThread::idealThreadCount())).constData());

    if (const int err = LibMpv::get().initialize(h); err < 0)
        qFatal("mpv could not be initialised: %s", LibMpv::get().error_string(err));

    LibMpv::get().observe_property(h, TimePos, "time-pos", MPV_FORMAT_DOUBLE);
    LibMpv::get().observe_property(h, Duration, "duration", MPV_FORMAT_DOUBLE);
    LibMpv::get().observe_property(h, Pause, "pause", MPV_FORMAT_FLAG);
    LibMpv::get().observe_property(h, PausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
    LibMpv::get().observe_property(h, CoreIdle, "core-idle", MPV_FORMAT_FLAG);
    LibMpv::get().observe_property(h, Seeking, "seeking", MPV_FORMAT_FLAG);
    LibMpv::get().observe_property(h, CacheTime, "demuxer-cache-time", MPV_FORMAT_DOUBLE);
    LibMpv::get().observe_property(h, VideoHeight, "height", MPV_FORMAT_INT64);
    LibMpv::get().observe_property(h, IdleActive, "idle-active", MPV_FORMAT_FLAG);
    LibMpv::get().observe_property(h, VideoTrack, "vid", MPV_FORMAT_STRING);
    LibMpv::get().observe_property(h, EofReached, "eof-reached", MPV_FORMAT_FLAG);
    // Warnings carry the one buffer condition mpv has no event for.
    LibMpv::get().request_log_messages(h, "warn");

    LibMpv::get().set_wakeup_callback(
        h,
        [](void *data) {
            auto *self = static_cast<MpvPlayer *>(data);
            if (!self->m_drainQueued.exchange(true))
                QMetaObject::invokeMethod(self, &MpvPlayer::drainEvents, Qt::QueuedConnection);
        },
        this);

    m_renderReady = output == Output::None;
}

MpvPlayer::~MpvPlayer()
{
    mpv_handle *h = m_handle.get();
    // mpv's callback runs under the lock this takes: once it returns, no call
    // into this object can start.
    LibMpv::get().set_wakeup_callback(h, nullptr, nullptr);
    // The renderer may keep mpv alive a little longer; it must not keep
    // playing sound meanwhile.
    commandAsync(h, {"stop"});
}

void MpvPlayer::setRenderReady(bool ready)
{
    if (m_output != Output::Renderer || m_renderReady == ready)
        return;
    m_renderReady = ready;
    qCDebug(lcPlayback) << "render context" << (ready ? "ready" : "gone") << "idle" << m_idle;
    if (!ready) {
        // mpv switches video off when its render context goes while a file
        // plays; it has to be switched on again under the next context.
        m_videoLost = !m_idle;
        return;
    }
    if (m_pendingLoad) {
        const PendingLoad load = *m_pendingLoad;
        m_pendingLoad.reset();
        issueLoad(load.token, load.url, load.options);
    } else if (m_videoLost) {
        restoreVideo();
    }
    m_videoLost = false;
}

void MpvPlayer::restoreVideo()
{
    if (m_videoTrack.isEmpty())
        return;
    qCDebug(lcPlayback) << "restoring video track" << m_videoTrack;
    // mpv deselected the track when it lost the context; selecting it again
    // rebuilds the video chain on the new one. The new decoder needs a key
    // frame before the position: without a seek it waits for the next one
    // read ahead, and audio waits with it.
    mpv_handle *h = m_handle.get();
    commandAsync(h, {"set", "vid", "no"});
    commandAsync(h, {"set", "vid", m_videoTrack.constData()});
    const QByteArray position = QByteArray::number(m_position, 'f', 3);
    commandAsync(h, {"seek", position.constData(), "absolute+exact"});
}

quint64 MpvPlayer::loadFile(const QUrl &url, const QString &fileOptions)
{
    const quint64 token = m_nextToken++;
    m_lastToken = token;
    if (!m_renderReady) {
        m_pendingLoad = PendingLoad{token, url, fileOptions};
        return token;
    }
    issueLoad(token, url, fileOptions);
    return token;
}

void MpvPlayer::issueLoad(quint64 token, const QUrl &url, const QString &fileOptions)
{
    const QByteArray target = url.isLocalFile() ? url.toLocalFile().toUtf8() : url.toEncoded();
    const QByteArray options = fileOptions.toUtf8();
    // A new file starts at 0 until mpv reports otherwise.
    m_position = 0;
    m_duration = std::numeric_limits<double>::quiet_NaN();
    const LibMpv &mpv = LibMpv::get();
    std::vector<const char *> args{"loadfile", target.constData(), "replace"};
    if (!options.isEmpty()) {
        if (mpv.loadfileTakesIndex())
            args.push_back("-1");
        args.push_back(options.constData());
    }
    args.push_back(nullptr);
    if (const int err = mpv.command_async(m_handle.get(), requestId(LoadRequest, token), args.data());
        err < 0) {
        // Refused before it was sent: told after the caller's turn, once the
        // caller holds the token it is told about, like any other failure.
        qCWarning(lcPlayback).noquote() << "mpv refused to load" << loggableAddress(url) << "with"
                                        << withoutQueries(fileOptions) << ":" << mpv.error_string(err);
        QMetaObject::invokeMethod(
            this, [this, token, err] { Q_EMIT fileEnded(token, EndReason::Error, err); },
            Qt::QueuedConnection);
    }
}

void MpvPlayer::stop()
{
    m_pendingLoad.reset();
    m_lastToken = 0;
    commandAsync(m_handle.get(), {"stop"});
}

void MpvPlayer::play()
{
    int no = 0;
    LibMpv::get().set_property_async(m_handle.get(), requestId(PlayRequest), "pause", MPV_FORMAT_FLAG, &no);
}

void MpvPlayer::pause()
{
    // Pausing cannot be refused: a toggle right after it must see it.
    if (!m_paused) {
        m_paused = true;
        Q_EMIT timeUpdate();
    }
    int yes = 1;
    LibMpv::get().set_property_async(m_handle.get(), requestId(OtherRequest), "pause", MPV_FORMAT_FLAG, &yes);
}

void MpvPlayer::seek(double seconds)
{
    const QByteArray target = QByteArray::number(seconds, 'f', 3);
    commandAsync(m_handle.get(), {"seek", target.constData(), "absolute"});
}

void MpvPlayer::setVolume(double linear)
{
    // mpv's volume is cubic (gain = (volume/100)^3); the cube root keeps the
    // fraction linear in amplitude, as a media element's volume is.
    double volume = 100.0 * std::cbrt(std::clamp(linear, 0.0, 1.0));
    LibMpv::get().set_property_async(m_handle.get(), requestId(OtherRequest), "volume", MPV_FORMAT_DOUBLE,
                                     &volume);
}

void MpvPlayer::setSpeed(double rate)
{
    LibMpv::get().set_property_async(m_handle.get(), requestId(OtherRequest), "speed", MPV_FORMAT_DOUBLE,
                                     &rate);
}

void MpvPlayer::setSoftwareSize(QSize pixels)
{
    qint64 threads = scalingThreads(pixels, QThread::idealThreadCount());
    if (threads == m_scalingThreads)
        return;
    m_scalingThreads = int(threads);
    LibMpv::get().set_property_async(m_handle.get(), requestId(OtherRequest), "zimg-threads",
                                     MPV_FORMAT_INT64, &threads);
}

void MpvPlayer::setDisplayHeight(int pixels)
{
    if (m_displayHeight == pixels)
        return;
    m_displayHeight = pixels;
    Q_EMIT displayHeightChanged();
}

void MpvPlayer::drainEvents()
{
    // Cleared before reading: an event mpv adds from here on queues the next drain.
    m_drainQueued = false;
    mpv_handle *h = m_handle.get();
    for (;;) {
        mpv_event *event = LibMpv::get().wait_event(h, 0);
        if (!event || event->event_id == MPV_EVENT_NONE)
            return;
        handleEvent(*event);
    }
}

void MpvPlayer::handleEvent(const mpv_event &event)
{
    const quint64 kind = event.reply_userdata >> kindShift;
    const quint64 token = event.reply_userdata & ((quint64(1) << kindShift) - 1);

    switch (event.event_id) {
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto *prop = static_cast<const mpv_event_property *>(event.data);
        const bool known = prop->format != MPV_FORMAT_NONE && prop->data;
        const auto asDouble = [&](double fallback) {
            return known ? *static_cast<const double *>(prop->data) : fallback;
        };
        const auto asFlag = [&](bool fallback) {
            return known ? *static_cast<const int *>(prop->data) != 0 : fallback;
        };
        switch (event.reply_userdata) {
        case TimePos:
            m_position = asDouble(0);
            Q_EMIT timeUpdate();
            break;
        case Duration:
            m_duration = asDouble(std::numeric_limits<double>::quiet_NaN());
            Q_EMIT timeUpdate();
            break;
        case Pause:
            m_paused = asFlag(true);
            Q_EMIT timeUpdate();
            break;
        case PausedForCache:
            if (asFlag(false))
                Q_EMIT waiting();
            break;
        case Seeking: {
            const bool wasSeeking = m_seeking;
            m_seeking = asFlag(false);
            if (m_seeking)
                Q_EMIT waiting();
            else if (wasSeeking)
                Q_EMIT seeked();
            break;
        }
        case EofReached: {
            const bool wasEnded = m_ended;
            m_ended = asFlag(false) && !m_idle;
            if (m_ended && !wasEnded)
                Q_EMIT ended();
            break;
        }
        case CoreIdle: {
            const bool wasIdle = m_coreIdle;
            m_coreIdle = asFlag(true);
            if (wasIdle && !m_coreIdle && !m_idle)
                Q_EMIT playing();
            break;
        }
        case CacheTime:
            m_cacheEnd = asDouble(std::numeric_limits<double>::quiet_NaN());
            Q_EMIT cacheEndChanged();
            break;
        case VideoHeight: {
            const int height = known ? int(*static_cast<const int64_t *>(prop->data)) : 0;
            if (height != m_videoHeight) {
                m_videoHeight = height;
                Q_EMIT videoHeightChanged();
            }
            break;
        }
        case IdleActive:
            m_idle = asFlag(true);
            if (m_idle)
                m_ended = false;
            break;
        case VideoTrack: {
            // The track in use, remembered across mpv deselecting it.
            const QByteArray track =
                known ? QByteArray(*static_cast<char *const *>(prop->data)) : QByteArray();
            bool numeric = false;
            track.toInt(&numeric);
            if (numeric)
                m_videoTrack = track;
            break;
        }
        default:
            break;
        }
        break;
    }
    case MPV_EVENT_COMMAND_REPLY:
        if (kind == LoadRequest) {
            if (event.error < 0) {
                Q_EMIT fileEnded(token, EndReason::Error, event.error);
                break;
            }
            const auto *result = static_cast<const mpv_event_command *>(event.data);
            if (result && result->result.format == MPV_FORMAT_NODE_MAP) {
                const mpv_node_list *map = result->result.u.list;
                for (int i = 0; i < map->num; ++i) {
                    if (qstrcmp(map->keys[i], "playlist_entry_id") == 0 &&
                        map->values[i].format == MPV_FORMAT_INT64)
                        m_tokenByEntry.insert(map->values[i].u.int64, token);
                }
            }
        }
        break;
    case MPV_EVENT_SET_PROPERTY_REPLY:
        if (kind == PlayRequest) {
            if (event.error < 0) {
                Q_EMIT playRefused();
            } else {
                // mpv reports no change when a pause and a play cancel out
                // before it tells of either: the reply is what settles it.
                m_paused = false;
                Q_EMIT playStarted();
            }
        }
        break;
    case MPV_EVENT_START_FILE: {
        const auto *start = static_cast<const mpv_event_start_file *>(event.data);
        m_idle = false;
        m_ended = false;
        m_startedToken = m_tokenByEntry.value(start->playlist_entry_id);
        Q_EMIT fileStarted(m_startedToken);
        break;
    }
    case MPV_EVENT_FILE_LOADED:
        // mpv loads one file at a time: this is the one it last started.
        Q_EMIT fileLoaded(m_startedToken);
        break;
    case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<const mpv_event_end_file *>(event.data);
        const quint64 endedToken = m_tokenByEntry.take(end->playlist_entry_id);
        const EndReason reason = endReason(end->reason);
        Q_EMIT fileEnded(endedToken, reason, reason == EndReason::Error ? end->error : 0);
        // mpv tells of the end once the file's buffers and decoders are gone.
        returnFreedMemorySoon();
        break;
    }
    case MPV_EVENT_LOG_MESSAGE: {
        const auto *msg = static_cast<const mpv_event_log_message *>(event.data);
        const QByteArray text = QByteArray(msg->text).trimmed();
        if (text.startsWith("Too many packets in the demuxer packet queue"))
            Q_EMIT bufferFull();
        qCWarning(lcPlayback).noquote() << "mpv" << msg->prefix << withoutQueries(QString::fromUtf8(text));
        break;
    }
    default:
        break;
    }
}

} // namespace vokarin
