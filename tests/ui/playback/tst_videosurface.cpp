// The video item on a real window (Xvfb, Mesa): frames reach the screen, stay
// there through resizes, letterboxing and picture-in-picture, and the stream's
// variant follows the item's size. ctest runs it once per video path
// (VOKARIN_VIDEO_PATH): software, and opengl, and once more on Qt Quick's
// software renderer (QT_QUICK_BACKEND=software).

#include "mediaserver.h"
#include "playbackharness.h"
#include "testmedia.h"
#include "ui/playback/libmpv.h"
#include "ui/playback/scenerenderer.h"
#include "ui/playback/softwarevideo.h"
#include "ui/theme/paintednode.h"

#include <QGuiApplication>
#include <QImage>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <clocale>
#include <memory>

using namespace vokarin;
using vokarin::test::MediaServer;
using vokarin::test::PlaybackHarness;
using vokarin::test::showsPicture;

namespace {

constexpr int playTimeoutMs = 15000;

// The OpenGL renderers' names, as Mesa gives them: its rasteriser on the CPU,
// and a GPU's.
constexpr char llvmpipeRenderer[] = "llvmpipe (LLVM 15.0.6, 256 bits)";
constexpr char gpuRenderer[] = "Mesa Intel(R) UHD Graphics 620 (KBL GT2)";

// The window's own picture, once the next video frame has been drawn into it.
bool drawsPicture(QQuickWindow *window, MpvItem *video)
{
    QSignalSpy drawn(video, &MpvItem::frameDrawn);
    if (!drawn.wait(5000))
        return false;
    return showsPicture(window->grabWindow(), video->mapRectToScene(video->boundingRect()).toRect());
}

// Whether `area` of `image` is black throughout: a letterbox bar.
bool isBlack(const QImage &image, QRect area)
{
    for (int y = area.top(); y <= area.bottom(); y += 3) {
        for (int x = area.left(); x <= area.right(); x += 3) {
            const QColor c = image.pixelColor(x, y);
            if (std::max({c.red(), c.green(), c.blue()}) > 40)
                return false;
        }
    }
    return true;
}

} // namespace

class VideoSurfaceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void choosesPathForRenderer_data();
    void choosesPathForRenderer();
    void choosesSceneRenderer_data();
    void choosesSceneRenderer();
    void judgesRasterisersForBoth_data();
    void judgesRasterisersForBoth();
    void drawsThroughResizeAndPictureInPicture_data();
    void drawsThroughResizeAndPictureInPicture();
    void variantFollowsItemHeight();

private:
    std::unique_ptr<MediaServer> m_server;
};

void VideoSurfaceTest::initTestCase()
{
    std::setlocale(LC_NUMERIC, "C");
    QString error;
    const QString media = test::sharedTestMedia(&error);
    QVERIFY2(!media.isEmpty(), qPrintable(error));
    m_server = std::make_unique<MediaServer>(media);
    QVERIFY(m_server->start());
}

void VideoSurfaceTest::choosesPathForRenderer_data()
{
    QTest::addColumn<QByteArray>("forced");
    QTest::addColumn<bool>("softwareBackend");
    QTest::addColumn<QByteArray>("renderer");
    QTest::addColumn<VideoPath>("path");
    const QByteArray llvmpipe(llvmpipeRenderer);
    const QByteArray gpu(gpuRenderer);
    QTest::newRow("llvmpipe") << QByteArray() << false << llvmpipe << VideoPath::Software;
    QTest::newRow("softpipe") << QByteArray() << false << QByteArray("softpipe") << VideoPath::Software;
    QTest::newRow("swrast") << QByteArray() << false << QByteArray("Software Rasterizer (SWRAST)")
                            << VideoPath::Software;
    QTest::newRow("gpu") << QByteArray() << false << gpu << VideoPath::OpenGL;
    QTest::newRow("no OpenGL") << QByteArray() << false << QByteArray() << VideoPath::Software;
    QTest::newRow("Qt's software backend") << QByteArray() << true << QByteArray() << VideoPath::Software;
    QTest::newRow("forced software on a gpu")
        << QByteArray("software") << false << gpu << VideoPath::Software;
    QTest::newRow("forced opengl on llvmpipe")
        << QByteArray("opengl") << false << llvmpipe << VideoPath::OpenGL;
    QTest::newRow("unknown force ignored") << QByteArray("vulkan") << false << gpu << VideoPath::OpenGL;
    QTest::newRow("forced opengl on Qt's software backend")
        << QByteArray("opengl") << true << QByteArray() << VideoPath::Software;
}

void VideoSurfaceTest::choosesPathForRenderer()
{
    QFETCH(QByteArray, forced);
    QFETCH(bool, softwareBackend);
    QFETCH(QByteArray, renderer);
    QFETCH(VideoPath, path);
    QCOMPARE(chooseVideoPath(forced, softwareBackend, renderer), path);
}

void VideoSurfaceTest::choosesSceneRenderer_data()
{
    QTest::addColumn<bool>("gpuDriver");
    QTest::addColumn<QByteArray>("libglAlwaysSoftware");
    QTest::addColumn<QByteArray>("galliumDriver");
    QTest::addColumn<SceneRenderer>("renderer");
    const QByteArray none;
    QTest::newRow("gpu") << true << none << none << SceneRenderer::OpenGL;
    QTest::newRow("no gpu driver") << false << none << none << SceneRenderer::Software;
    QTest::newRow("mesa told software: 1") << true << QByteArray("1") << none << SceneRenderer::Software;
    QTest::newRow("mesa told software: true")
        << true << QByteArray("True") << none << SceneRenderer::Software;
    QTest::newRow("mesa told software: yes") << true << QByteArray("yes") << none << SceneRenderer::Software;
    QTest::newRow("mesa told software: y") << true << QByteArray("Y") << none << SceneRenderer::Software;
    QTest::newRow("mesa told not: 0") << true << QByteArray("0") << none << SceneRenderer::OpenGL;
    QTest::newRow("mesa told not: false") << true << QByteArray("false") << none << SceneRenderer::OpenGL;
    QTest::newRow("mesa told nothing it reads") << true << QByteArray("2") << none << SceneRenderer::OpenGL;
    QTest::newRow("gallium llvmpipe") << true << none << QByteArray("llvmpipe") << SceneRenderer::Software;
    QTest::newRow("gallium softpipe") << true << none << QByteArray("softpipe") << SceneRenderer::Software;
    QTest::newRow("gallium of a gpu") << true << none << QByteArray("radeonsi") << SceneRenderer::OpenGL;
    QTest::newRow("no gpu, mesa told not") << false << QByteArray("0") << none << SceneRenderer::Software;
}

void VideoSurfaceTest::choosesSceneRenderer()
{
    QFETCH(bool, gpuDriver);
    QFETCH(QByteArray, libglAlwaysSoftware);
    QFETCH(QByteArray, galliumDriver);
    QFETCH(SceneRenderer, renderer);
    QCOMPARE(chooseSceneRenderer(gpuDriver, libglAlwaysSoftware, galliumDriver), renderer);
}

// One machine as each choice sees it: the scene renderer by the Gallium driver
// Mesa is told to use, before the application exists; the video path by the
// name of the OpenGL renderer it got. Both read the same rasterisers as the
// CPU's, however the name is written.
void VideoSurfaceTest::judgesRasterisersForBoth_data()
{
    QTest::addColumn<QByteArray>("galliumDriver");
    QTest::addColumn<QByteArray>("renderer");
    QTest::addColumn<SceneRenderer>("scene");
    QTest::addColumn<VideoPath>("video");
    QTest::newRow("llvmpipe") << QByteArray("llvmpipe") << QByteArray(llvmpipeRenderer)
                              << SceneRenderer::Software << VideoPath::Software;
    QTest::newRow("softpipe") << QByteArray("softpipe") << QByteArray("softpipe") << SceneRenderer::Software
                              << VideoPath::Software;
    QTest::newRow("swrast") << QByteArray("swrast") << QByteArray(llvmpipeRenderer) << SceneRenderer::Software
                            << VideoPath::Software;
    QTest::newRow("written loosely") << QByteArray(" LLVMpipe\n") << QByteArray("LLVMPIPE (LLVM 15.0.6)")
                                     << SceneRenderer::Software << VideoPath::Software;
    // LLVM compiles a GPU's shaders too: its name alone is no rasteriser.
    QTest::newRow("radeonsi") << QByteArray("radeonsi")
                              << QByteArray("AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)")
                              << SceneRenderer::OpenGL << VideoPath::OpenGL;
    QTest::newRow("iris") << QByteArray("iris") << QByteArray(gpuRenderer) << SceneRenderer::OpenGL
                          << VideoPath::OpenGL;
    // OpenGL over Vulkan on the CPU: the driver's name does not show it, the
    // renderer's does, so only the video leaves OpenGL.
    QTest::newRow("zink over lavapipe")
        << QByteArray("zink") << QByteArray("zink (llvmpipe (LLVM 15.0.6, 256 bits))")
        << SceneRenderer::OpenGL << VideoPath::Software;
}

void VideoSurfaceTest::judgesRasterisersForBoth()
{
    QFETCH(QByteArray, galliumDriver);
    QFETCH(QByteArray, renderer);
    QFETCH(SceneRenderer, scene);
    QFETCH(VideoPath, video);
    QCOMPARE(chooseSceneRenderer(true, {}, galliumDriver), scene);
    QCOMPARE(chooseVideoPath({}, false, renderer), video);
}

void VideoSurfaceTest::drawsThroughResizeAndPictureInPicture_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("hls") << "ladder/master.m3u8";
    QTest::newRow("mp4") << "clip.mp4";
}

void VideoSurfaceTest::drawsThroughResizeAndPictureInPicture()
{
    QFETCH(QString, path);
    PlaybackHarness harness;
    QVERIFY2(harness.loaded(), qPrintable(harness.loadError()));
    QQuickWindow *window = harness.window();
    MpvItem *video = harness.video();
    PictureInPicture *pip = harness.pip();
    QVERIFY(video && pip && pip->window());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    PlaybackEngine &engine = harness.engine();
    // ctest names the path; the test draws on the one it was given.
    if (const QString forced = qEnvironmentVariable("VOKARIN_VIDEO_PATH"); !forced.isEmpty())
        QCOMPARE(video->renderPath(), forced);
    // Frames come in the pixel order of what shows them: Qt Quick's software
    // renderer paints the native order with a plain copy, and converts every
    // pixel of any other, every frame, on a pool of threads.
    QCOMPARE(SoftwareVideo::nativeOrder(), PaintedNode::usedIn(window));

    engine.playSource(m_server->url(path).toString());
    QTRY_VERIFY_WITH_TIMEOUT(engine.position() > 1.0, playTimeoutMs);
    QVERIFY(drawsPicture(window, video));

    // A square window letterboxes the 16:9 picture: 480 x 270 in the middle,
    // black bars of 105 above and below.
    window->resize(480, 480);
    QTRY_COMPARE(video->height(), 480.0);
    QVERIFY(drawsPicture(window, video));
    const QImage square = window->grabWindow();
    QVERIFY(isBlack(square, QRect(0, 0, 480, 100)));
    QVERIFY(isBlack(square, QRect(0, 380, 480, 100)));
    QVERIFY(showsPicture(square, QRect(0, 110, 480, 260)));
    // Drawn in software, a picture this small is scaled on one thread:
    // mpv's default of a slice a core costs more in waking them than it saves.
    if (video->renderPath() == QLatin1String("software")) {
        qint64 slices = 0;
        QTRY_VERIFY(LibMpv::get().get_property(video->player()->handle().get(), "zimg-threads",
                                               MPV_FORMAT_INT64, &slices) == 0 &&
                    slices == 1);
    }

    window->resize(640, 360);
    QTRY_COMPARE(video->height(), 360.0);
    QVERIFY(drawsPicture(window, video));

    // Into the small window: the video item moves, keeps playing, draws there.
    pip->toggle();
    QVERIFY(pip->active());
    QCOMPARE(video->window(), pip->window());
    QVERIFY(QTest::qWaitForWindowExposed(pip->window()));
    double position = engine.position();
    QTRY_VERIFY_WITH_TIMEOUT(engine.position() > position + 0.5, playTimeoutMs);
    QVERIFY(drawsPicture(pip->window(), video));
    // Nothing of the video is left behind in the player window.
    QVERIFY(!showsPicture(window->grabWindow()));

    // The same operation brings it back.
    pip->toggle();
    QVERIFY(!pip->active());
    QCOMPARE(video->window(), window);
    QVERIFY(!pip->window()->isVisible());
    QCOMPARE(video->height(), 360.0);
    position = engine.position();
    QTRY_VERIFY_WITH_TIMEOUT(engine.position() > position + 0.5, playTimeoutMs);
    QVERIFY(drawsPicture(window, video));
}

// A 360/720/1080 ladder in a 480-pixel item plays 720, the first as sharp
// as the item; enlarging the item past it moves it up without restarting
// from the beginning, and making it smaller again keeps the variant playing,
// without a reload.
void VideoSurfaceTest::variantFollowsItemHeight()
{
    PlaybackHarness harness;
    QVERIFY2(harness.loaded(), qPrintable(harness.loadError()));
    QQuickWindow *window = harness.window();
    MpvItem *video = harness.video();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->effectiveDevicePixelRatio(), 1.0);
    window->resize(854, 480);
    QTRY_COMPARE(video->height(), 480.0);

    harness.engine().playSource(m_server->url(QStringLiteral("ladder/master.m3u8")).toString());
    QTRY_COMPARE_WITH_TIMEOUT(video->player()->videoHeight(), 720, playTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(harness.engine().position() > 2.0, playTimeoutMs);

    const struct {
        int windowHeight;
        int variant;
        bool reloads;
    } steps[] = {{700, 720, false}, {1000, 1080, true}, {480, 1080, false}};
    for (const auto &step : steps) {
        QSignalSpy started(video->player(), &MpvPlayer::fileStarted);
        const double before = harness.engine().position();
        window->resize(step.windowHeight * 16 / 9, step.windowHeight);
        QTRY_COMPARE(video->height(), double(step.windowHeight));
        QTRY_COMPARE_WITH_TIMEOUT(video->player()->videoHeight(), step.variant, playTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(harness.engine().position() > before + 0.5, playTimeoutMs);
        QVERIFY(harness.engine().position() >= before - 1);
        QCOMPARE(started.count(), step.reloads ? 1 : 0);
    }
}

QTEST_MAIN(VideoSurfaceTest)
#include "tst_videosurface.moc"
