#pragma once

#include <QList>
#include <QString>

namespace vokarin::test {

/// Generates media with the ffmpeg command line into `folder`:
/// - "ladder/master.m3u8": an HLS ladder, one variant per height in
///   `heights` ("ladder/v{height}/index.m3u8"), 2 s segments, a moving test
///   pattern and a tone, `seconds` long;
/// - "clip.mp4": the same pattern at 360 lines and length;
/// - "broken/…": a playlist whose segments are all missing, one whose
///   segments are not video, a master whose variant is missing, and an MP4
///   file that is not one.
/// Returns the error text, empty on success.
[[nodiscard]] QString generateTestMedia(const QString &folder, int seconds, const QList<int> &heights);

} // namespace vokarin::test
