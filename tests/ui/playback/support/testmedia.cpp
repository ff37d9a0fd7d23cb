/*
 * Drives the ffmpeg command line to make test streams and files, and keeps finished sets in the
 * build tree for reuse. Argument lists are put together from a source part and an encoding part,
 * completed with output options by each caller and run one after the other. Errors travel as text,
 * where empty means success, so the first failure ends a generation. The two cached sets go
 * through madeOnce(), which generates into a temporary folder, stamps it and renames it into
 * place; a stamp that differs from the expected one makes the set anew.
 */
#include "testmedia.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace vokarin::test {

namespace {

// Runs ffmpeg and returns an error text, empty on success. A program that cannot be started also
// ends here, since waitForFinished() is then false; the text after the prefix is empty in that
// case. Ten minutes is the limit for one run.
QString ffmpeg(const QStringList &arguments)
{
    QProcess process;
    // ffmpeg reports errors on stderr; merging the channels lets readAll() pick them up for the
    // message.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y")} +
                      arguments);
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return QStringLiteral("ffmpeg failed: ") + QString::fromUtf8(process.readAll());
    return {};
}

// ffmpeg's moving test picture and a tone, `seconds` long.
QStringList testSource(int width, int height, int rate, int seconds)
{
    // The order of the inputs matters: the picture is input 0 and the tone input 1, which the
    // explicit -map options of the separate rendition rely on.
    return {QStringLiteral("-f"),
            QStringLiteral("lavfi"),
            QStringLiteral("-i"),
            QStringLiteral("testsrc2=size=%1x%2:rate=%3:duration=%4")
                .arg(width)
                .arg(height)
                .arg(rate)
                .arg(seconds),
            QStringLiteral("-f"),
            QStringLiteral("lavfi"),
            QStringLiteral("-i"),
            QStringLiteral("sine=frequency=440:duration=%1").arg(seconds)};
}

QStringList pattern(int width, int height, int seconds)
{
    // A key frame every 50 frames at 25 fps is one every 2 s, the -hls_time used with this
    // pattern, so segments can be cut at exactly that length. Scene-cut detection is off because
    // extra key frames would break the rhythm.
    const QStringList encoding{QStringLiteral("-c:v"),
                               QStringLiteral("libx264"),
                               QStringLiteral("-preset"),
                               QStringLiteral("ultrafast"),
                               QStringLiteral("-pix_fmt"),
                               QStringLiteral("yuv420p"),
                               QStringLiteral("-g"),
                               QStringLiteral("50"),
                               QStringLiteral("-keyint_min"),
                               QStringLiteral("50"),
                               QStringLiteral("-sc_threshold"),
                               QStringLiteral("0"),
                               QStringLiteral("-c:a"),
                               QStringLiteral("aac"),
                               QStringLiteral("-b:a"),
                               QStringLiteral("64k")};
    return testSource(width, height, 25, seconds) + encoding;
}

// Video bit rate for a height: 360 gives 400, 720 gives 1000, 1080 gives 2000. It feeds both the
// encoder and the BANDWIDTH of the master playlist, which keeps the two in step.
int kbps(int height)
{
    return height <= 360 ? 400 : height <= 720 ? 1000 : 2000;
}

// Replaces an existing file; a short write counts as failure. The folder must already exist.
bool write(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Keep the smallest first: generateTestMedia() takes the first height for the separate rendition
// and the broken playlists. The list is part of the stamp, so a change here remakes the media.
const QList<int> sharedHeights{360, 720, 1080};

// Written last into a finished shared folder. Raise the version whenever
// generateTestMedia writes something else: a build tree whose media carries
// another recipe makes it again instead of serving the old files.
constexpr int recipeVersion = 3;
const QString recipeFile = QStringLiteral(".recipe");

// The stamp for the current constants, here "vokarin test media 3, 40 s, 360 720 1080" and a line
// end. It is compared byte for byte.
QByteArray recipe()
{
    QByteArray text = "vokarin test media " + QByteArray::number(recipeVersion) + ", " +
                      QByteArray::number(sharedMediaSeconds) + " s,";
    for (int height : sharedHeights)
        text += ' ' + QByteArray::number(height);
    return text + '\n';
}

} // namespace

// `heights` must not be empty, since its first entry is used below. A failure returns at once and
// leaves what was written so far; madeOnce() copes by generating into a temporary folder.
QString generateTestMedia(const QString &folder, int seconds, const QList<int> &heights)
{
    QDir root(folder);
    if (!root.mkpath(QStringLiteral("ladder")) || !root.mkpath(QStringLiteral("broken")))
        return QStringLiteral("cannot create folders in ") + folder;

    QByteArray master = "#EXTM3U\n#EXT-X-VERSION:3\n";
    for (int height : heights) {
        // 360 gives 640 and 1080 gives 1920. The encoder needs even sizes for yuv420p, so a height
        // such as 480, which gives 853, would fail.
        const int width = height * 16 / 9;
        const QString variant = QStringLiteral("ladder/v%1").arg(height);
        root.mkpath(variant);
        QStringList args = pattern(width, height, seconds);
        args << QStringLiteral("-b:v") << QStringLiteral("%1k").arg(kbps(height)) << QStringLiteral("-f")
             << QStringLiteral("hls") << QStringLiteral("-hls_time") << QStringLiteral("2")
             << QStringLiteral("-hls_playlist_type") << QStringLiteral("vod")
             << QStringLiteral("-hls_segment_filename")
             << root.filePath(variant + QStringLiteral("/seg%03d.ts"))
             << root.filePath(variant + QStringLiteral("/index.m3u8"));
        if (QString error = ffmpeg(args); !error.isEmpty())
            return error;
        // 64 is the audio bit rate of pattern(), so 360 lines announce (400 + 64) * 1000 = 464000.
        // The address is relative to the master playlist, hence without "ladder/".
        master += "#EXT-X-STREAM-INF:BANDWIDTH=" + QByteArray::number((kbps(height) + 64) * 1000) +
                  ",RESOLUTION=" + QByteArray::number(width) + 'x' + QByteArray::number(height) +
                  ",CODECS=\"avc1.42c01e,mp4a.40.2\"\n" +
                  QStringLiteral("v%1/index.m3u8\n").arg(height).toUtf8();
    }
    if (!write(root.filePath(QStringLiteral("ladder/master.m3u8")), master))
        return QStringLiteral("cannot write the master playlist");

    // The shortest variant again with its sound as a rendition of its own,
    // as packagers that keep audio apart from video write it.
    if (!root.mkpath(QStringLiteral("separate")))
        return QStringLiteral("cannot create folders in ") + folder;
    const int height = heights.first();
    QStringList separate = pattern(height * 16 / 9, height, seconds);
    // The stream map puts picture and sound into two playlists joined by the audio group "sound".
    // Their names, video and audio, take the place of %v in the paths below.
    separate << QStringLiteral("-map") << QStringLiteral("0:v") << QStringLiteral("-map")
             << QStringLiteral("1:a") << QStringLiteral("-b:v") << QStringLiteral("%1k").arg(kbps(height))
             << QStringLiteral("-f") << QStringLiteral("hls") << QStringLiteral("-hls_time")
             << QStringLiteral("2") << QStringLiteral("-hls_playlist_type") << QStringLiteral("vod")
             << QStringLiteral("-var_stream_map")
             << QStringLiteral("v:0,agroup:sound,name:video a:0,agroup:sound,default:yes,name:audio")
             << QStringLiteral("-master_pl_name") << QStringLiteral("master.m3u8")
             << QStringLiteral("-hls_segment_filename")
             << root.filePath(QStringLiteral("separate/%v/seg%03d.ts"))
             << root.filePath(QStringLiteral("separate/%v/index.m3u8"));
    if (QString error = ffmpeg(separate); !error.isEmpty())
        return error;

    // Other shapes of stream that packagers write: segments encrypted with
    // AES-128 (the key served beside the playlist) and fragmented MP4.
    if (!root.mkpath(QStringLiteral("shapes/aes")) || !root.mkpath(QStringLiteral("shapes/fmp4")))
        return QStringLiteral("cannot create folders in ") + folder;
    const QString keyInfo = root.filePath(QStringLiteral("shapes/aes/keyinfo"));
    // The key info file holds two lines: the key's address as the playlist will give it, relative
    // to the playlist, and the path where ffmpeg reads the key. AES-128 needs a key of exactly 16
    // bytes.
    if (!write(root.filePath(QStringLiteral("shapes/aes/key.bin")), QByteArray("0123456789abcdef")) ||
        !write(keyInfo, "key.bin\n" + root.filePath(QStringLiteral("shapes/aes/key.bin")).toUtf8() + '\n'))
        return QStringLiteral("cannot write the key");
    // Encodes one more 360-line stream into shapes/`name`, whatever `heights` holds. `extra` has
    // to come before the playlist path, because ffmpeg applies options to the output that follows
    // them.
    const auto shape = [&](const QString &name, const QStringList &extra) {
        QStringList args = pattern(640, 360, seconds);
        args << QStringLiteral("-b:v") << QStringLiteral("%1k").arg(kbps(360)) << QStringLiteral("-f")
             << QStringLiteral("hls") << QStringLiteral("-hls_time") << QStringLiteral("2")
             << QStringLiteral("-hls_playlist_type") << QStringLiteral("vod") << extra
             << root.filePath(QStringLiteral("shapes/%1/index.m3u8").arg(name));
        return ffmpeg(args);
    };
    if (QString error =
            shape(QStringLiteral("aes"),
                  {QStringLiteral("-hls_key_info_file"), keyInfo, QStringLiteral("-hls_segment_filename"),
                   root.filePath(QStringLiteral("shapes/aes/seg%03d.ts"))});
        !error.isEmpty())
        return error;
    // Fragmented MP4 segments do not carry the track setup themselves; init.mp4 does, and the
    // playlist refers to it.
    if (QString error = shape(QStringLiteral("fmp4"),
                              {QStringLiteral("-hls_segment_type"), QStringLiteral("fmp4"),
                               QStringLiteral("-hls_fmp4_init_filename"), QStringLiteral("init.mp4"),
                               QStringLiteral("-hls_segment_filename"),
                               root.filePath(QStringLiteral("shapes/fmp4/seg%03d.m4s"))});
        !error.isEmpty())
        return error;

    QStringList clip = pattern(640, 360, seconds);
    // Faststart moves the index to the front of the file, so a player reading over HTTP need not
    // fetch the end first.
    clip << QStringLiteral("-movflags") << QStringLiteral("+faststart")
         << root.filePath(QStringLiteral("clip.mp4"));
    if (QString error = ffmpeg(clip); !error.isEmpty())
        return error;

    // Broken media, built from the first variant's playlist.
    QFile first(root.filePath(QStringLiteral("ladder/v%1/index.m3u8").arg(heights.first())));
    if (!first.open(QIODevice::ReadOnly))
        return QStringLiteral("no variant playlist");
    const QByteArray playlist = first.readAll();
    QByteArray missing = playlist;
    // Only the segment names contain lower-case "seg": seg000.ts becomes missing000.ts, which is
    // never written. The tags and durations stay valid, so the playlist itself still parses.
    missing.replace("seg", "missing");
    QByteArray junk = playlist;
    junk.replace("seg", "junk");
    // 28 bytes repeated 4000 times, 112000 bytes, give the demuxer a good amount of data to
    // reject.
    const QByteArray notVideo = QByteArray("this is not a video segment\n").repeated(4000);
    bool ok = write(root.filePath(QStringLiteral("broken/allfail.m3u8")), missing) &&
              write(root.filePath(QStringLiteral("broken/junk.m3u8")), junk) &&
              write(root.filePath(QStringLiteral("broken/corrupt.mp4")), notVideo) &&
              write(root.filePath(QStringLiteral("broken/novariant.m3u8")),
                    "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=464000,RESOLUTION=640x360\nmissing/index.m3u8\n");
    // The numbers are padded to three digits to match seg%03d. For 40 s this writes junk000.ts to
    // junk020.ts, one more than the 20 segments of 2 s, so that a short extra segment at the end
    // would be covered too.
    for (int i = 0; ok && i < seconds / 2 + 1; ++i)
        ok = write(root.filePath(QStringLiteral("broken/junk%1.ts").arg(i, 3, 10, QLatin1Char('0'))),
                   notVideo);
    return ok ? QString() : QStringLiteral("cannot write broken media");
}

namespace {

// Makes `folder` with `generate` unless it already carries `stamp`: in a
// folder of its own beside it that then takes the place in one rename, so
// that readers never see it half written and several processes may ask at once.
template<typename Generate>
QString madeOnce(const QString &folder, const QByteArray &stamp, Generate generate, QString *error)
{
    // True only for a folder holding exactly this stamp; a missing folder, a missing stamp and
    // another recipe all count as not ready.
    const auto ready = [&] {
        QFile file(QDir(folder).filePath(recipeFile));
        return file.open(QIODevice::ReadOnly) && file.readAll() == stamp;
    };
    if (ready())
        return folder;

    // Made beside its place, on the same file system, so that moving it there
    // is one rename.
    QTemporaryDir made(folder + QStringLiteral(".making-XXXXXX"));
    if (!made.isValid()) {
        *error = QStringLiteral("cannot create a folder beside ") + folder;
        return {};
    }
    // On failure the temporary folder goes away with `made`, half-written media included.
    if (QString failure = generate(made.path()); !failure.isEmpty()) {
        *error = failure;
        return {};
    }
    // Has to follow generate(): ready() takes the stamp as proof that everything else is there.
    if (!write(QDir(made.path()).filePath(recipeFile), stamp)) {
        *error = QStringLiteral("cannot write the recipe stamp");
        return {};
    }

    // Another process may have finished first, or left media of an older
    // recipe that has to make way.
    if (ready())
        return folder;
    // A folder with content cannot be renamed over, so the outdated one is moved aside first. The
    // process id keeps the names of processes doing this at once apart.
    const QString old = QStringLiteral("%1.old-%2").arg(folder).arg(QCoreApplication::applicationPid());
    const bool replacing = QFileInfo::exists(folder) && QDir().rename(folder, old);
    if (!QDir().rename(made.path(), folder)) {
        // The place may have been taken by another process in the meantime; its media serve as
        // well if the stamp matches, and our own copy is dropped with `made`.
        if (ready())
            return folder;
        *error = QStringLiteral("cannot move the media to ") + folder;
        return {};
    }
    // The folder has left its temporary path, so the destructor has nothing to remove there.
    made.setAutoRemove(false);
    if (replacing)
        QDir(old).removeRecursively();
    return folder;
}

// What a streaming service sends, rather than what is quick to make: H.264
// high profile at 24 fps with B-frames, a key frame per segment.
QStringList servicePattern(int width, int height, int seconds, int kbps)
{
    // 144 frames at 24 fps are 6 s, matching the -hls_time of benchMedia(). The peak rate is a
    // tenth above the average and the buffer twice the average: 5000 gives 5500k and 10000k.
    const QStringList encoding{QStringLiteral("-c:v"),
                               QStringLiteral("libx264"),
                               QStringLiteral("-preset"),
                               QStringLiteral("veryfast"),
                               QStringLiteral("-profile:v"),
                               QStringLiteral("high"),
                               QStringLiteral("-pix_fmt"),
                               QStringLiteral("yuv420p"),
                               QStringLiteral("-b:v"),
                               QStringLiteral("%1k").arg(kbps),
                               QStringLiteral("-maxrate"),
                               QStringLiteral("%1k").arg(kbps * 11 / 10),
                               QStringLiteral("-bufsize"),
                               QStringLiteral("%1k").arg(kbps * 2),
                               QStringLiteral("-g"),
                               QStringLiteral("144"),
                               QStringLiteral("-keyint_min"),
                               QStringLiteral("144"),
                               QStringLiteral("-sc_threshold"),
                               QStringLiteral("0"),
                               QStringLiteral("-c:a"),
                               QStringLiteral("aac"),
                               QStringLiteral("-b:a"),
                               QStringLiteral("128k")};
    return testSource(width, height, 24, seconds) + encoding;
}

} // namespace

QString sharedTestMedia(QString *error)
{
    // The stamp and the generator read the same length and heights, so changing either constant is
    // enough to have the media remade.
    return madeOnce(
        QStringLiteral(VOKARIN_TEST_MEDIA_DIR), recipe(),
        [](const QString &folder) { return generateTestMedia(folder, sharedMediaSeconds, sharedHeights); },
        error);
}

QString benchMedia(QString *error)
{
    // This stamp has a version of its own, the 1 in the text; recipeVersion does not reach it.
    // Raise it whenever the commands below change, or build trees keep the old files. The length
    // is included already.
    const QByteArray stamp = "vokarin bench media 1, " + QByteArray::number(benchMediaSeconds) + " s\n";
    return madeOnce(
        QStringLiteral(VOKARIN_TEST_MEDIA_DIR) + QStringLiteral("-bench"), stamp,
        [](const QString &folder) -> QString {
            QDir root(folder);
            if (!root.mkpath(QStringLiteral("hls1080")))
                return QStringLiteral("cannot create folders in ") + folder;
            // 80 s in segments of 6 s make 13 full ones and a last one of 2 s.
            QStringList hls = servicePattern(1920, 1080, benchMediaSeconds, 5000);
            hls << QStringLiteral("-f") << QStringLiteral("hls") << QStringLiteral("-hls_time")
                << QStringLiteral("6") << QStringLiteral("-hls_playlist_type") << QStringLiteral("vod")
                << QStringLiteral("-hls_segment_filename")
                << root.filePath(QStringLiteral("hls1080/seg%03d.ts"))
                << root.filePath(QStringLiteral("hls1080/index.m3u8"));
            if (QString error = ffmpeg(hls); !error.isEmpty())
                return error;
            QStringList mp4 = servicePattern(1280, 720, benchMediaSeconds, 2500);
            mp4 << QStringLiteral("-movflags") << QStringLiteral("+faststart")
                << root.filePath(QStringLiteral("clip720.mp4"));
            return ffmpeg(mp4);
        },
        error);
}

} // namespace vokarin::test
