#pragma once

#include <QList>
#include <QString>

namespace vokarin::test {

/// Generates media with the ffmpeg command line into `folder`:
/// - "ladder/master.m3u8": an HLS ladder, one variant per height in
///   `heights` ("ladder/v{height}/index.m3u8"), 2 s segments, a moving test
///   pattern and a tone, `seconds` long;
/// - "separate/master.m3u8": the shortest variant with its sound as an audio
///   rendition of its own ("separate/video/…", "separate/audio/index.m3u8");
/// - "clip.mp4": the same pattern at 360 lines and length;
/// - "broken/…": a playlist whose segments are all missing, one whose
///   segments are not video, a master whose variant is missing, and an MP4
///   file that is not one.
/// Returns the error text, empty on success.
[[nodiscard]] QString generateTestMedia(const QString &folder, int seconds, const QList<int> &heights);

/// Length in seconds of the shared media (`sharedTestMedia`): long enough for
/// the benchmark's 30 s of playing and the resize steps of the surface tests.
constexpr int sharedMediaSeconds = 40;

/// The media every playback test and the benchmark read: `generateTestMedia`
/// with `sharedMediaSeconds` and the ladder 360/720/1080, kept in the build
/// tree ("test-media"). Made when missing or made by another recipe, in a
/// folder of its own that then takes the place in one rename, so that
/// readers never see it half written and several processes may ask at once.
/// Returns the folder, or an empty text with `error` set.
[[nodiscard]] QString sharedTestMedia(QString *error);

/// Length in seconds of the benchmark's media (`benchMedia`): a 10 s warm-up
/// and a 60 s figure, with room to spare.
constexpr int benchMediaSeconds = 80;

/// What the playback benchmarks play, shaped like a streaming service's media
/// (H.264 high profile, 24 fps, AAC), `benchMediaSeconds` long, kept in the
/// build tree beside the shared media and made the same way:
/// - "hls1080/index.m3u8": 1920x1080 at 5 Mb/s in 6 s segments;
/// - "clip720.mp4": 1280x720 at 2.5 Mb/s.
/// Returns the folder, or an empty text with `error` set.
[[nodiscard]] QString benchMedia(QString *error);

} // namespace vokarin::test
