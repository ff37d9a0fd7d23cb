#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace vokarin {

/// One variant of a master playlist.
struct HlsVariant {
    QUrl url;
    int width = 0;
    /// 0 when the playlist does not say.
    int height = 0;
    qint64 bandwidth = 0;
    /// The playlist of the audio this variant plays with, when its sound is a
    /// rendition of its own (EXT-X-MEDIA) rather than inside its segments.
    QUrl audio;

    bool operator==(const HlsVariant &) const = default;
};

/// What a playlist text tells before anything plays.
struct HlsPlaylist {
    /// Empty for a media playlist (segments only): it plays as it is.
    QList<HlsVariant> variants;
    /// The first segment of a media playlist, for telling a network failure
    /// from undecodable media.
    QUrl firstSegment;
    /// Where each segment of a media playlist ends, in seconds from its start.
    QList<double> segmentEnds;
};

/// Parses `text` fetched from `base`; nothing when it is not an HLS playlist.
/// A variant naming an audio group gets that group's default rendition, else
/// its first; none when the rendition has no playlist of its own (its sound is
/// in the variant's segments) or the group is not declared.
[[nodiscard]] std::optional<HlsPlaylist> parseHlsPlaylist(const QByteArray &text, const QUrl &base);

/// The variant to play in a view `viewHeight` device pixels high: the
/// shortest that is at least as tall as the view, so that the picture is as
/// sharp as the view and no larger; when none is, the tallest. Ties go to the
/// higher bandwidth. Variants of unknown height are played only when no
/// height is known (the playlist's first, as it lists them).
[[nodiscard]] int chooseVariant(const QList<HlsVariant> &variants, int viewHeight);

} // namespace vokarin
