#include "ui/playback/scenerenderer.h"

#include "platform/platform.h"

#include <QQuickWindow>

namespace vokarin {

SceneRenderer chooseSceneRenderer(bool gpuDriver, const QByteArray &libglAlwaysSoftware,
                                  const QByteArray &galliumDriver)
{
    // Mesa reads "1", "true", "y" and "yes" as yes, in any case.
    const QByteArray always = libglAlwaysSoftware.trimmed().toLower();
    const bool forced = always == "1" || always == "true" || always == "y" || always == "yes";
    const QByteArray gallium = galliumDriver.trimmed().toLower();
    const bool cpuDriver = gallium == "llvmpipe" || gallium == "softpipe" || gallium == "swrast";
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

} // namespace vokarin
