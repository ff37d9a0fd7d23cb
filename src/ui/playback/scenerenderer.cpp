#include "ui/playback/scenerenderer.h"

#include "platform/platform.h"
#include "ui/playback/mpvplayer.h"

#include <QByteArrayView>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QString>

#include <algorithm>
#include <array>
#include <optional>

namespace vokarin {

namespace {

// Mesa's rasterisers that run on the CPU: llvmpipe, softpipe, and swrast, the
// name older drivers go by. GALLIUM_DRIVER takes one of them as it stands;
// GL_RENDERER carries it within a longer name ("llvmpipe (LLVM 15.0.6, 256
// bits)").
constexpr std::array<QByteArrayView, 3> cpuRasterisers{"llvmpipe", "softpipe", "swrast"};

bool isCpuRasteriser(QByteArrayView driver)
{
    return std::find(cpuRasterisers.begin(), cpuRasterisers.end(), driver) != cpuRasterisers.end();
}

bool namesCpuRasteriser(QByteArrayView renderer)
{
    return std::any_of(cpuRasterisers.begin(), cpuRasterisers.end(),
                       [renderer](QByteArrayView name) { return renderer.contains(name); });
}

// The OpenGL renderer's name, from a context made for the purpose; empty
// without OpenGL.
QByteArray openGlRenderer()
{
    // Windows are drawn by the driver a context made here gets too.
    QOpenGLContext context;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    QByteArray renderer;
    if (context.create() && context.makeCurrent(&surface)) {
        if (const auto *name = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER)))
            renderer = name;
        context.doneCurrent();
    }
    return renderer;
}

VideoPath chooseVideoPathForProcess()
{
    const QByteArray forced = qgetenv("VOKARIN_VIDEO_PATH");
    const bool softwareBackend = softwareSceneRenderer();
    const QByteArray renderer = forced.isEmpty() && !softwareBackend ? openGlRenderer() : QByteArray();
    const VideoPath chosen = chooseVideoPath(forced, softwareBackend, renderer);
    QString reason = QStringLiteral("VOKARIN_VIDEO_PATH");
    if (softwareBackend)
        reason = QStringLiteral("Qt Quick's software renderer");
    else if (forced.isEmpty())
        reason = QStringLiteral("OpenGL renderer: ") + QString::fromUtf8(renderer);
    qCInfo(lcPlayback).noquote() << QStringLiteral("video drawn %1 (%2)")
                                        .arg(chosen == VideoPath::Software ? QStringLiteral("in software")
                                                                           : QStringLiteral("through OpenGL"),
                                             reason);
    return chosen;
}

// Written once, on the UI thread, before the first video item reads it.
std::optional<VideoPath> keptVideoPath;

} // namespace

SceneRenderer chooseSceneRenderer(bool gpuDriver, const QByteArray &libglAlwaysSoftware,
                                  const QByteArray &galliumDriver)
{
    // Mesa reads "1", "true", "y" and "yes" as yes, in any case.
    const QByteArray always = libglAlwaysSoftware.trimmed().toLower();
    const bool forced = always == "1" || always == "true" || always == "y" || always == "yes";
    const bool cpuDriver = isCpuRasteriser(galliumDriver.trimmed().toLower());
    return !gpuDriver || forced || cpuDriver ? SceneRenderer::Software : SceneRenderer::OpenGL;
}

SceneRenderer setSceneRenderer()
{
    SceneRenderer chosen = SceneRenderer::OpenGL;
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) {
        if (qgetenv("QT_QUICK_BACKEND") == "software")
            chosen = SceneRenderer::Software;
    } else {
        chosen = chooseSceneRenderer(platform::hasGpuDriver(), qgetenv("LIBGL_ALWAYS_SOFTWARE"),
                                     qgetenv("GALLIUM_DRIVER"));
    }
    QQuickWindow::setGraphicsApi(chosen == SceneRenderer::Software ? QSGRendererInterface::Software
                                                                   : QSGRendererInterface::OpenGL);
    return chosen;
}

bool softwareSceneRenderer()
{
    // QQuickWindow::graphicsApi() answers for the RHI's backends only: after
    // setGraphicsApi(Software) Qt 6.4 still says OpenGL. The backend's name
    // is set by that call and by QT_QUICK_BACKEND alike.
    return QQuickWindow::sceneGraphBackend() == QLatin1String("software");
}

VideoPath chooseVideoPath(const QByteArray &forced, bool softwareBackend, const QByteArray &glRenderer)
{
    // Qt Quick's software renderer has no OpenGL for mpv to draw with.
    if (softwareBackend || forced == "software")
        return VideoPath::Software;
    if (forced == "opengl")
        return VideoPath::OpenGL;
    if (glRenderer.isEmpty())
        return VideoPath::Software;
    return namesCpuRasteriser(glRenderer.toLower()) ? VideoPath::Software : VideoPath::OpenGL;
}

VideoPath setVideoPath()
{
    if (!keptVideoPath)
        keptVideoPath = chooseVideoPathForProcess();
    return *keptVideoPath;
}

VideoPath videoPath()
{
    return setVideoPath();
}

} // namespace vokarin
