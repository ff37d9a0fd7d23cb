// Plays one address with the engine in the harness screen. Prints
// "first-frame-ms <n>" when the first video frame is drawn after playSource,
// then "video-path <software|opengl>", and "playing-s <n>" once per second
// with the position reached. VOKARIN_VIDEO_PATH chooses the path;
// VOKARIN_HARNESS_MPV ("name=value name=value") sets mpv options on top of
// the engine's own, for trying what an option costs.
// Usage: playback_harness <url> [seconds to play, default: until closed] [pip]
// With "pip", the video goes into picture-in-picture after 3 s and back after 6 s.

#include "playbackharness.h"
#include "ui/playback/libmpv.h"
#include "ui/playback/scenerenderer.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

#include <clocale>
#include <cstdio>

int main(int argc, char **argv)
{
    vokarin::setSceneRenderer();
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const QStringList args = QGuiApplication::arguments();
    if (args.size() < 2) {
        std::fputs("usage: playback_harness <url> [seconds]\n", stderr);
        return 2;
    }

    vokarin::test::PlaybackHarness harness;
    if (!harness.loaded()) {
        std::fputs(qPrintable(harness.loadError()), stderr);
        return 1;
    }
    const QStringList extra =
        qEnvironmentVariable("VOKARIN_HARNESS_MPV").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &option : extra) {
        const QByteArray name = option.section(QLatin1Char('='), 0, 0).toUtf8();
        const QByteArray value = option.section(QLatin1Char('='), 1).toUtf8();
        if (vokarin::LibMpv::get().set_property_string(harness.video()->player()->handle().get(),
                                                       name.constData(), value.constData()) < 0)
            std::fprintf(stderr, "mpv refused %s\n", qPrintable(option));
    }
    QElapsedTimer clock;
    bool firstFrame = false;
    QObject::connect(harness.video(), &vokarin::MpvItem::frameDrawn, harness.video(), [&] {
        if (firstFrame)
            return;
        firstFrame = true;
        std::printf("first-frame-ms %lld\nvideo-path %s\n", static_cast<long long>(clock.elapsed()),
                    qPrintable(harness.video()->renderPath()));
        std::fflush(stdout);
    });
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [&] {
        std::printf("playing-s %.2f\n", harness.engine().position());
        std::fflush(stdout);
    });
    report.start(1000);
    if (args.size() > 2)
        QTimer::singleShot(args.at(2).toInt() * 1000, &app, &QCoreApplication::quit);

    if (args.size() > 3 && args.at(3) == QLatin1String("pip")) {
        QTimer::singleShot(3000, harness.pip(), &vokarin::PictureInPicture::toggle);
        QTimer::singleShot(6000, harness.pip(), &vokarin::PictureInPicture::toggle);
    }
    clock.start();
    harness.engine().playSource(args.at(1));
    return QGuiApplication::exec();
}
