#include "ui/playback/scenerenderer.h"

#include "platform/platform.h"

#include <QQuickWindow>

namespace vokarin {

SceneRenderer chooseSceneRenderer(bool gpuDriver, const QByteArray &libglAlwaysSoftware,
                                  const QByteArray &galliumDriver)
{
    // Mesa takes "true", "yes" and numbers other than 0 for yes.
    const QByteArray always = libglAlwaysSoftware.trimmed().toLower();
    bool number = false;
    const int value = always.toInt(&number);
    const bool forced = number ? value != 0 : (always == "true" || always == "yes");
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
