#pragma once

#include <QByteArray>

namespace vokarin {

/// What draws the windows, chosen once per process before the first one.
enum class SceneRenderer {
    /// Qt Quick through OpenGL: the renderer for a machine with a GPU.
    OpenGL,
    /// Qt Quick's own software renderer. Without a GPU driver OpenGL runs on
    /// a rasteriser on the CPU (Mesa's llvmpipe), which redraws the whole
    /// window for every change, compiles shaders at first use and loads a
    /// compiler at start. The software renderer repaints only what changed
    /// and hands that to the window system as an image, as mpv's own x11
    /// output does.
    Software,
};

/// The renderer for what the machine has: Software when `gpuDriver` is false
/// or Mesa is told to rasterise on the CPU (`libglAlwaysSoftware` read as Mesa
/// reads it, or a `galliumDriver` of llvmpipe, softpipe or swrast); else OpenGL.
[[nodiscard]] SceneRenderer chooseSceneRenderer(bool gpuDriver, const QByteArray &libglAlwaysSoftware,
                                                const QByteArray &galliumDriver);

/// Chooses the renderer for this machine and sets it for the process; to be
/// called before the application object is made. QT_QUICK_BACKEND, when set,
/// is Qt's own choice and stands, with OpenGL for anything but "software".
SceneRenderer setSceneRenderer();

} // namespace vokarin
