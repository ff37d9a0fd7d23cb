/*
 * Turns HLS playlist text into variants, segment end times and audio addresses, and picks the
 * variant that suits a view height. The parser makes one pass over the lines, carrying what a tag
 * announced until the address line that belongs to it, then a second pass joins audio groups to
 * variants. The chooser keeps no state and works on the resulting list, where a height of 0 means
 * unknown.
 */
#include "ui/playback/hlsplaylist.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace vokarin {

namespace {

// Attribute lists are NAME=value pairs separated by commas; quoted values may
// hold commas themselves (CODECS="avc1.64001f,mp4a.40.2").
QString attribute(QStringView list, QStringView name)
{
    // Matching whole pairs instead of splitting at commas keeps a quoted list in one piece. The
    // name class includes the hyphen, so AVERAGE-BANDWIDTH is matched whole and is not mistaken
    // for BANDWIDTH.
    static const QRegularExpression pair(QStringLiteral(R"re(([A-Z0-9-]+)=("[^"]*"|[^,]*))re"));
    auto it = pair.globalMatch(list.toString());
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedView(1) == name) {
            QString value = m.captured(2);
            if (value.startsWith(QLatin1Char('"')))
                value = value.mid(1, value.size() - 2);
            return value;
        }
    }
    return {};
}

} // namespace

std::optional<HlsPlaylist> parseHlsPlaylist(const QByteArray &text, const QUrl &base)
{
    const QString content = QString::fromUtf8(text);
    const QStringList lines = content.split(QRegularExpression(QStringLiteral("\r?\n")));
    if (lines.isEmpty() || !lines.first().trimmed().startsWith(QLatin1String("#EXTM3U")))
        return std::nullopt;

    // The rendition each audio group plays: its first default, else its
    // first. Groups may be declared after the variants that name them.
    struct AudioGroup {
        // Stays empty for a rendition without a URI, which still holds its group's place.
        QUrl url;
        bool isDefault = false;
    };
    QHash<QString, AudioGroup> audioGroups;
    // Runs parallel to playlist.variants: entry i names the audio group of variant i, or is empty.
    // Both must be appended together.
    QStringList variantGroups;

    HlsPlaylist playlist;
    // Set by a stream tag and used up by the next address line; other tags in between leave it
    // waiting.
    std::optional<HlsVariant> pending;
    QString pendingGroup;
    bool segmentNext = false;
    double segmentsEnd = 0;
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1String("#EXT-X-STREAM-INF:"))) {
            const QStringView attrs = QStringView(line).mid(18);
            HlsVariant variant;
            const QString resolution = attribute(attrs, u"RESOLUTION");
            const qsizetype x = resolution.indexOf(QLatin1Char('x'));
            // For "1280x720" x is 4, giving width 1280 and height 720. Without a RESOLUTION both
            // stay 0, which chooseVariant reads as unknown.
            if (x > 0) {
                variant.width = resolution.left(x).toInt();
                variant.height = resolution.mid(x + 1).toInt();
            }
            variant.bandwidth = attribute(attrs, u"BANDWIDTH").toLongLong();
            pending = variant;
            pendingGroup = attribute(attrs, u"AUDIO");
            continue;
        }
        if (line.startsWith(QLatin1String("#EXT-X-MEDIA:"))) {
            const QStringView attrs = QStringView(line).mid(13);
            if (attribute(attrs, u"TYPE") != QLatin1String("AUDIO"))
                continue;
            const QString uri = attribute(attrs, u"URI");
            // Without a playlist of its own the rendition is the sound muxed
            // into the variants: nothing to add to them.
            const QUrl url = uri.isEmpty() ? QUrl() : base.resolved(QUrl(uri));
            const QString id = attribute(attrs, u"GROUP-ID");
            const bool isDefault = attribute(attrs, u"DEFAULT") == QLatin1String("YES");
            const auto known = audioGroups.constFind(id);
            // With renditions declared NO, YES, YES in one group, the second replaces the first
            // and the third is ignored.
            if (known == audioGroups.cend() || (isDefault && !known->isDefault))
                audioGroups.insert(id, AudioGroup{url, isDefault});
            continue;
        }
        if (line.startsWith(QLatin1String("#EXTINF:"))) {
            // "#EXTINF:<seconds>,[title]"
            segmentsEnd += QStringView(line).mid(8).split(QLatin1Char(',')).first().toDouble();
            // Running sums: durations 4, 4 and 2.5 give ends 4, 8 and 10.5. HlsPlayer::onCacheEnd
            // searches this list by bisection, so it has to stay ascending.
            playlist.segmentEnds.append(segmentsEnd);
            segmentNext = true;
            continue;
        }
        if (line.startsWith(QLatin1Char('#')))
            continue;
        // Relative addresses are resolved against the playlist's own; absolute ones pass
        // unchanged.
        const QUrl uri = base.resolved(QUrl(line));
        if (pending) {
            pending->url = uri;
            playlist.variants.append(*pending);
            variantGroups.append(pendingGroup);
            pending.reset();
        } else if (segmentNext && playlist.firstSegment.isEmpty()) {
            playlist.firstSegment = uri;
        }
        segmentNext = false;
    }
    // Waits until all lines are read, since a group may follow its variants. An undeclared group
    // yields a default entry, so its variant's audio stays empty.
    for (qsizetype i = 0; i < playlist.variants.size(); ++i) {
        if (!variantGroups.at(i).isEmpty())
            playlist.variants[i].audio = audioGroups.value(variantGroups.at(i)).url;
    }
    return playlist;
}

// Returns an index into the list, or -1 when it is empty. With heights 360, 720 and 1080, a view
// of 800 gets 1080, a view of 1440 also gets 1080 as the tallest, and a view of 0 gets 360.
int chooseVariant(const QList<HlsVariant> &variants, int viewHeight)
{
    int fills = -1;
    int tallest = -1;
    // Of two variants of one height, the richer.
    const auto richer = [&](int i, int than) {
        // The comparison is strict, so at equal bandwidth the variant listed first stays.
        return than < 0 || variants.at(i).bandwidth > variants.at(than).bandwidth;
    };
    for (int i = 0; i < variants.size(); ++i) {
        const int height = variants.at(i).height;
        if (height <= 0)
            continue;
        if (tallest < 0 || height > variants.at(tallest).height ||
            (height == variants.at(tallest).height && richer(i, tallest)))
            tallest = i;
        if (height >= viewHeight && (fills < 0 || height < variants.at(fills).height ||
                                     (height == variants.at(fills).height && richer(i, fills))))
            fills = i;
    }
    if (fills >= 0)
        return fills;
    if (tallest >= 0)
        return tallest;
    return variants.isEmpty() ? -1 : 0;
}

} // namespace vokarin
