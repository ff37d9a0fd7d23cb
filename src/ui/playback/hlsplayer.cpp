#include "ui/playback/hlsplayer.h"

#include "services/sources/qualities.h"
#include "ui/playback/addresslog.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <memory>

namespace vokarin {

namespace {

constexpr int requestTimeoutMs = 15000;

QNetworkRequest playlistRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(requestTimeoutMs);
    return request;
}

bool failed(QNetworkReply *reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return reply->error() != QNetworkReply::NoError || status >= 400;
}

int statusOf(QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

struct PlaylistRead {
    enum Outcome { Fetched, NotFetched, NotAPlaylist } outcome = NotFetched;
    int status = 0;
    QByteArray text;
    QUrl url;
};

namespace {

// A playlist as it arrives: read while it comes, and given up as soon as it
// cannot be one (its first bytes are not "#EXTM3U") or has grown past any
// playlist's size, so that an endless or huge answer costs no more than that.
template<typename Done> void readPlaylist(QNetworkReply *reply, QObject *context, Done done)
{
    constexpr qint64 readChunkBytes = 64 * 1024;
    static const QByteArray tag = QByteArrayLiteral("#EXTM3U");
    struct State {
        QByteArray text;
        bool given = false;
    };
    // Qt reads a reply on a thread of its own, by default without bound:
    // while this thread is busy, an endless answer would pile up in memory.
    reply->setReadBufferSize(readChunkBytes);
    auto state = std::make_shared<State>();
    const auto give = [reply, state, done](PlaylistRead read) {
        if (state->given)
            return;
        state->given = true;
        read.url = reply->url();
        done(std::move(read));
        reply->deleteLater();
    };
    // Whether the text read so far can still be the start of a playlist.
    const auto mayBePlaylist = [state] {
        const QByteArray start = state->text.trimmed().left(tag.size());
        return tag.startsWith(start) || start.startsWith(tag);
    };
    QObject::connect(reply, &QNetworkReply::readyRead, context, [reply, state, give, mayBePlaylist] {
        if (state->given || failed(reply))
            return;
        state->text += reply->read(HlsPlayer::maxPlaylistBytes + 1 - state->text.size());
        if (state->text.size() > HlsPlayer::maxPlaylistBytes ||
            (state->text.trimmed().size() >= tag.size() && !mayBePlaylist())) {
            give(PlaylistRead{PlaylistRead::NotAPlaylist, statusOf(reply), {}, {}});
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, state, give] {
        if (state->given)
            return;
        if (failed(reply)) {
            give(PlaylistRead{PlaylistRead::NotFetched, statusOf(reply), {}, {}});
            return;
        }
        state->text += reply->read(HlsPlayer::maxPlaylistBytes + 1 - state->text.size());
        give(PlaylistRead{PlaylistRead::Fetched, statusOf(reply), std::move(state->text), {}});
    });
    // Ends, unheard, with its context when that goes first.
    QObject::connect(context, &QObject::destroyed, reply, [reply, state] {
        state->given = true;
        reply->abort();
        reply->deleteLater();
    });
}

// A per-file option value in mpv's length-prefixed form (%bytes%value): an
// address may hold commas, which would otherwise end the value.
QString fileOption(const char *name, const QUrl &value)
{
    const QByteArray encoded = value.toEncoded();
    return QLatin1Char(',') + QLatin1String(name) + QLatin1String("=%") + QString::number(encoded.size()) +
           QLatin1Char('%') + QString::fromLatin1(encoded);
}

// The names a web HLS player gives its error types and details: the console
// shows these.
QString typeName(FailureKind type)
{
    switch (type) {
    case FailureKind::Network:
        return QStringLiteral("networkError");
    case FailureKind::Media:
        return QStringLiteral("mediaError");
    case FailureKind::Other:
        break;
    }
    return QStringLiteral("otherError");
}

QString detailName(HlsErrorDetail detail)
{
    switch (detail) {
    case HlsErrorDetail::ManifestLoad:
        return QStringLiteral("manifestLoadError");
    case HlsErrorDetail::ManifestParsing:
        return QStringLiteral("manifestParsingError");
    case HlsErrorDetail::LevelLoad:
        return QStringLiteral("levelLoadError");
    case HlsErrorDetail::FragLoad:
        return QStringLiteral("fragLoadError");
    case HlsErrorDetail::FragParsing:
        return QStringLiteral("fragParsingError");
    case HlsErrorDetail::BufferFull:
        return QStringLiteral("bufferFullError");
    case HlsErrorDetail::Internal:
        break;
    }
    return QStringLiteral("internalException");
}

} // namespace

QDebug operator<<(QDebug debug, const HlsError &error)
{
    return debug << QVariantMap{{QStringLiteral("type"), typeName(error.type)},
                                {QStringLiteral("details"), detailName(error.detail)},
                                {QStringLiteral("fatal"), error.fatal},
                                {QStringLiteral("url"), loggableAddress(error.url)},
                                {QStringLiteral("code"), error.code}};
}

QDebug operator<<(QDebug debug, const HlsManifest &manifest)
{
    QVariantList levels;
    for (const HlsVariant &v : manifest.levels)
        levels.append(QVariantMap{{QStringLiteral("url"), loggableAddress(v.url)},
                                  {QStringLiteral("width"), v.width},
                                  {QStringLiteral("height"), v.height},
                                  {QStringLiteral("bitrate"), v.bandwidth}});
    return debug << QVariantMap{{QStringLiteral("url"), loggableAddress(manifest.url)},
                                {QStringLiteral("levels"), levels}};
}

QDebug operator<<(QDebug debug, const HlsFragmentLoad &load)
{
    return debug << QVariantMap{{QStringLiteral("url"), loggableAddress(load.url)},
                                {QStringLiteral("targetBufferTime"), load.targetBufferTime}};
}

HlsPlayer::HlsPlayer(QNetworkAccessManager &network, QObject *parent)
    : QObject(parent)
    , m_network(network)
{
    m_resizeSettle.setSingleShot(true);
    m_resizeSettle.setInterval(resizeSettleMs);
    connect(&m_resizeSettle, &QTimer::timeout, this, &HlsPlayer::onDisplayResized);
}

HlsPlayer::~HlsPlayer()
{
    if (ownsPlayer())
        m_player->stop();
}

void HlsPlayer::loadSource(const QUrl &url)
{
    const quint64 generation = ++m_generation;
    if (ownsPlayer())
        m_player->stop();
    m_token = 0;
    m_url = url;
    m_manifestReady = false;
    m_variants.clear();
    m_firstSegment.clear();
    m_segmentEnds.clear();
    m_level = -1;
    m_loading = true;
    m_resumeAt = 0;

    readPlaylist(m_network.get(playlistRequest(url)), this,
                 [this, generation](const PlaylistRead &read) { onPlaylist(read, generation); });
}

void HlsPlayer::onPlaylist(const PlaylistRead &read, quint64 generation)
{
    if (generation != m_generation)
        return;
    if (read.outcome == PlaylistRead::NotFetched) {
        fail(FailureKind::Network, HlsErrorDetail::ManifestLoad, read.status);
        return;
    }
    const std::optional<HlsPlaylist> playlist =
        read.outcome == PlaylistRead::Fetched ? parseHlsPlaylist(read.text, read.url) : std::nullopt;
    if (!playlist) {
        fail(FailureKind::Network, HlsErrorDetail::ManifestParsing);
        return;
    }
    m_variants = playlist->variants;
    // mpv is handed a variant and its audio as they stand: a master playlist
    // must not turn either to a local file or one of mpv's own protocols.
    m_variants.removeIf([](const HlsVariant &variant) { return !isWebAddress(variant.url); });
    for (HlsVariant &variant : m_variants) {
        if (!variant.audio.isEmpty() && !isWebAddress(variant.audio))
            variant.audio.clear();
    }
    if (m_variants.isEmpty() && !playlist->variants.isEmpty()) {
        fail(FailureKind::Network, HlsErrorDetail::ManifestParsing);
        return;
    }
    m_firstSegment = playlist->firstSegment;
    // The fragments are known when the playlist given is the variant played;
    // a master's variant is read by mpv alone (see onCacheEnd).
    if (playlist->variants.isEmpty())
        m_segmentEnds = playlist->segmentEnds;
    if (m_variants.isEmpty())
        m_variants.append(HlsVariant{m_url, 0, 0, 0, {}});
    m_manifestReady = true;

    Q_EMIT manifestParsed(HlsManifest{m_url, m_variants});

    if (m_player && m_loading)
        playVariant(0);
}

void HlsPlayer::setPlayer(MpvPlayer *player)
{
    if (m_player != player) {
        if (m_player)
            m_player->disconnect(this);
        m_player = player;
        if (player) {
            connect(player, &MpvPlayer::fileEnded, this, &HlsPlayer::onFileEnded);
            connect(player, &MpvPlayer::displayHeightChanged, &m_resizeSettle, qOverload<>(&QTimer::start));
            connect(player, &MpvPlayer::cacheEndChanged, this, &HlsPlayer::onCacheEnd);
            connect(player, &MpvPlayer::bufferFull, this, [this] {
                if (ownsPlayer())
                    Q_EMIT error(HlsError{FailureKind::Media, HlsErrorDetail::BufferFull, false,
                                          currentVariant().url, 0});
            });
        }
    }
    if (!player)
        return;
    // Attaching completes after the caller's turn, as with a media source.
    QMetaObject::invokeMethod(this, &HlsPlayer::playerSet, Qt::QueuedConnection);
    if (m_manifestReady && m_loading && !m_token)
        playVariant(0);
}

void HlsPlayer::playVariant(double startAt)
{
    m_level = chooseVariant(m_variants, m_player->displayHeight());
    const HlsVariant &variant = m_variants.at(m_level);
    // lavf reads the playlist as HLS and fails it once as a whole. mpv's own
    // playlist parser would otherwise take over a playlist whose segments all
    // fail and try every segment as a file of its own, failing each in turn.
    QString options = QStringLiteral("demuxer=lavf");
    if (startAt > 0)
        options += QStringLiteral(",start=%1").arg(startAt, 0, 'f', 3);
    // A variant's media playlist carries only its own streams: the audio of a
    // separate rendition plays beside it as an external track.
    if (!variant.audio.isEmpty())
        options += fileOption("audio-files-append", variant.audio);
    // mpv bounds what it keeps behind the position in bytes only: 60 s at the
    // variant's peak rate keeps the 60 s the buffer promises and no more
    // (the player-wide bound is sized for the fastest variant).
    if (variant.bandwidth > 0)
        options += QStringLiteral(",demuxer-max-back-bytes=%1")
                       .arg(std::min<qint64>(variant.bandwidth / 8 * backBufferSeconds, maxBackBytes));
    options += QStringLiteral(",vd-lavc-threads=%1")
                   .arg(decoderThreads(variant.height, QThread::idealThreadCount()));
    qCDebug(lcPlayback).noquote() << "playing variant" << variant.height << loggableAddress(variant.url)
                                  << "from" << startAt;
    m_token = m_player->loadFile(variant.url, options);
    m_toldFragment = -1;
}

// mpv reports how far its buffer reaches many times a second while it reads
// (demuxer-cache-time); it is told on once per fragment. The fragments are the
// playlist's own when the playlist given is the variant's; a master's variant
// is read by mpv alone, and fetching its playlist again only to draw the
// buffered bar is not worth a request: its fragments are taken as
// `assumedFragmentSeconds` long.
void HlsPlayer::onCacheEnd()
{
    if (!ownsPlayer() || std::isnan(m_player->cacheEnd()))
        return;
    const double end = m_player->cacheEnd();
    // The fragment being loaded is the first that ends beyond the buffer.
    const int fragment = m_segmentEnds.isEmpty()
                             ? int(end / assumedFragmentSeconds)
                             : int(std::upper_bound(m_segmentEnds.cbegin(), m_segmentEnds.cend(), end) -
                                   m_segmentEnds.cbegin());
    if (fragment == m_toldFragment)
        return;
    m_toldFragment = fragment;
    Q_EMIT fragLoading(HlsFragmentLoad{currentVariant().url, end});
}

HlsVariant HlsPlayer::currentVariant() const
{
    return m_level >= 0 && m_level < m_variants.size() ? m_variants.at(m_level) : HlsVariant{};
}

void HlsPlayer::onFileEnded(quint64 token, MpvPlayer::EndReason reason, int code)
{
    if (!token || token != m_token || reason != MpvPlayer::EndReason::Error)
        return;
    switch (endFileFailure(code)) {
    case FailureKind::Network:
        fail(FailureKind::Network, HlsErrorDetail::LevelLoad, code);
        break;
    case FailureKind::Media:
        // A load refused as given fetched nothing: there is nothing to ask
        // the network about.
        if (loadRefused(code))
            fail(FailureKind::Media, HlsErrorDetail::Internal, code);
        else
            classifyUndecodable(token, code);
        break;
    case FailureKind::Other:
        fail(FailureKind::Other, HlsErrorDetail::Internal, code);
        break;
    }
}

// lavf says "unrecognized format" both for segments it could not fetch and for
// segments it could not read: fetch the first segment to tell which.
void HlsPlayer::classifyUndecodable(quint64 token, int code)
{
    const auto probeSegment = [this, token, code](const QUrl &segment) {
        if (segment.isEmpty()) {
            fail(FailureKind::Media, HlsErrorDetail::FragParsing, code);
            return;
        }
        QNetworkRequest request = playlistRequest(segment);
        request.setRawHeader("Range", "bytes=0-187");
        QNetworkReply *reply = m_network.get(request);
        connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        connect(reply, &QNetworkReply::finished, this, [this, reply, token, code] {
            if (token != m_token)
                return;
            if (failed(reply))
                fail(FailureKind::Network, HlsErrorDetail::FragLoad, statusOf(reply));
            else
                fail(FailureKind::Media, HlsErrorDetail::FragParsing, code);
        });
    };

    const HlsVariant variant = currentVariant();
    if (variant.url == m_url) {
        probeSegment(m_firstSegment);
        return;
    }
    readPlaylist(m_network.get(playlistRequest(variant.url)), this,
                 [this, token, probeSegment](const PlaylistRead &read) {
                     if (token != m_token)
                         return;
                     if (read.outcome == PlaylistRead::NotFetched) {
                         fail(FailureKind::Network, HlsErrorDetail::LevelLoad, read.status);
                         return;
                     }
                     const std::optional<HlsPlaylist> playlist = read.outcome == PlaylistRead::Fetched
                                                                     ? parseHlsPlaylist(read.text, read.url)
                                                                     : std::nullopt;
                     probeSegment(playlist ? playlist->firstSegment : QUrl());
                 });
}

bool HlsPlayer::ownsPlayer() const
{
    return m_player && m_token && m_player->currentToken() == m_token;
}

void HlsPlayer::onDisplayResized()
{
    // A file played to its end stays as it is: reloading it would start it
    // again.
    if (!m_manifestReady || !m_loading || !ownsPlayer() || m_player->atEnd())
        return;
    // Only a larger view takes another variant: the one playing is at least
    // as sharp as a smaller view, and keeping it spares a reload.
    const int level = chooseVariant(m_variants, m_player->displayHeight());
    if (m_variants.at(level).height > currentVariant().height)
        playVariant(m_player->position());
}

void HlsPlayer::stopLoading()
{
    if (!m_player)
        return;
    m_loading = false;
    m_resumeAt = m_player->position();
    if (ownsPlayer())
        m_player->stop();
    m_token = 0;
}

void HlsPlayer::startLoading()
{
    m_loading = true;
    if (m_player && m_manifestReady && !m_token)
        playVariant(m_resumeAt);
}

void HlsPlayer::reload()
{
    if (m_player && m_manifestReady)
        playVariant(m_player->position());
}

void HlsPlayer::fail(FailureKind type, HlsErrorDetail detail, int code)
{
    Q_EMIT error(
        HlsError{type, detail, true, currentVariant().url.isEmpty() ? m_url : currentVariant().url, code});
}

} // namespace vokarin
