#pragma once

#include "hlsplaylist.h"
#include "mpvplayer.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

class QNetworkAccessManager;
class QNetworkReply;

namespace vokarin {

/// What an HLS player reports when something fails.
struct HlsError {
    static inline const QString networkError = QStringLiteral("networkError");
    static inline const QString mediaError = QStringLiteral("mediaError");
    static inline const QString otherError = QStringLiteral("otherError");

    QString type;
    QString details;
    bool fatal = true;
    QUrl url;
    /// mpv's error code or the HTTP status, when there is one.
    int code = 0;

    [[nodiscard]] QVariantMap toMap() const;
};

/// Adaptive streaming on an mpv player. It reads the master playlist itself
/// and hands mpv one variant: mpv's own choice (hls-bitrate) knows bandwidth
/// only, not the size of the view, and it cannot change variant while it plays.
/// The variant is the tallest that fits the surface's height; a resize that
/// changes the choice reloads the new variant at the position reached.
class HlsPlayer : public QObject {
    Q_OBJECT

public:
    /// Quiet time after the last resize before the variant is chosen again:
    /// a window dragged to a new size reloads once, not at every step.
    static constexpr int resizeSettleMs = 300;

    explicit HlsPlayer(QNetworkAccessManager &network, QObject *parent = nullptr);
    ~HlsPlayer() override;

    /// Starts fetching the playlist at `url`; playing starts once the player
    /// is also attached to a surface.
    void loadSource(const QUrl &url);
    /// Plays on `surface` from now on.
    void attachMedia(MpvPlayer *surface);
    [[nodiscard]] MpvPlayer *media() const { return m_media; }

    /// Stops reading the stream (mpv unloads it) and keeps the position.
    void stopLoading();
    /// Reads the stream again from where `stopLoading` left it.
    void startLoading();
    /// Reloads the variant at the position reached.
    void recoverMediaError();

    /// The variant being played; empty before one is chosen.
    [[nodiscard]] HlsVariant currentVariant() const;

Q_SIGNALS:
    void mediaAttached();
    void manifestParsed(const QVariantMap &data);
    void fragLoading(const QVariantMap &data);
    void error(const vokarin::HlsError &error);

private:
    void onPlaylist(QNetworkReply *reply, quint64 generation);
    void playVariant(double startAt);
    void onFileEnded(quint64 token, MpvPlayer::EndReason reason, int code);
    void classifyUndecodable(quint64 token, int code);
    void onSurfaceResized();
    [[nodiscard]] bool ownsMedia() const;
    void fail(const QString &type, const QString &details, int code = 0);

    QNetworkAccessManager &m_network;
    QPointer<MpvPlayer> m_media;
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
};

} // namespace vokarin

Q_DECLARE_METATYPE(vokarin::HlsError)
