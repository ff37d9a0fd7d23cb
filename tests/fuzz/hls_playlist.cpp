// A master or media playlist as a provider sends it.
#include "fuzzcheck.h"
#include "ui/playback/hlsplaylist.h"

using namespace vokarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QUrl base(QStringLiteral("https://cdn.example/anime/5/master.m3u8"));
    const std::optional<HlsPlaylist> playlist = parseHlsPlaylist(fuzz::bytesOf(data, size), base);
    if (!playlist)
        return 0;
    for (const HlsVariant &variant : playlist->variants) {
        // Every address is resolved against the playlist's own.
        FUZZ_CHECK(!variant.url.isRelative(), "a variant's address is relative");
        // An empty QUrl counts as relative, so emptiness is tested first: a variant without audio
        // of its own is no finding.
        FUZZ_CHECK(variant.audio.isEmpty() || !variant.audio.isRelative(), "an audio address is relative");
    }
    FUZZ_CHECK(playlist->firstSegment.isEmpty() || !playlist->firstSegment.isRelative(),
               "the first segment's address is relative");
    // The extremes matter as much as the usual heights: with three variants the index must stay
    // within 0 to 2 even for 0 or 100000, and an empty list must give -1.
    for (const int viewHeight : {0, 480, 1080, 100000}) {
        const int chosen = chooseVariant(playlist->variants, viewHeight);
        FUZZ_CHECK(playlist->variants.isEmpty() ? chosen == -1
                                                : chosen >= 0 && chosen < playlist->variants.size(),
                   "the chosen variant is not one of the list");
    }
    return 0;
}
