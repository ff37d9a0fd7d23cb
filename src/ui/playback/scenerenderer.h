#pragma once

#include <QByteArray>

namespace vokarin {

// What draws, chosen once per process at start: first what draws the windows
// (before the application object is made), then how the video items draw
// (once it is made, before the first window loads). Both turn on whether
// OpenGL would run on one of Mesa's rasterisers on the CPU, each asked of what
// can be read at its time: the environment, then the OpenGL renderer's name.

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

/// How the video items draw, chosen once per process for what renders the
/// windows.
enum class VideoPath {
    /// mpv scales and converts each frame on the CPU into an image at the
    /// item's pixel size, which the scene shows as a texture: on a software
    /// rasteriser (llvmpipe, softpipe, swrast, Qt's software backend) this
    /// costs a fraction of running mpv's shaders through it.
    Software,
    /// mpv draws through its OpenGL render API with hardware decoding, into a
    /// framebuffer the scene shows: the path for a real GPU.
    OpenGL,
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

/// Whether Qt Quick's software renderer draws this process's windows, as set
/// by `setSceneRenderer()` or QT_QUICK_BACKEND; to be asked once the
/// application object is made.
[[nodiscard]] bool softwareSceneRenderer();

/// The path for a process: Software on Qt Quick's software backend; else
/// `forced` ("software" or "opengl", from VOKARIN_VIDEO_PATH) when it names
/// one; else Software without an OpenGL renderer (`glRenderer` empty) or when
/// `glRenderer` (GL_RENDERER) names a software rasteriser; else OpenGL.
[[nodiscard]] VideoPath chooseVideoPath(const QByteArray &forced, bool softwareBackend,
                                        const QByteArray &glRenderer);

/// Chooses the video path for this process and keeps it for every video item;
/// to be called on the UI thread once the application object is made and
/// before the first window loads. Unless VOKARIN_VIDEO_PATH or Qt Quick's
/// software backend decides, this makes an OpenGL context to read the
/// renderer's name: the windows are drawn by the driver it gets too. A later
/// call returns the kept choice.
VideoPath setVideoPath();

/// The path `setVideoPath()` kept. A process that made no call at start (a
/// test's window made without the composition root) has it chosen on the
/// first read, by the same rule.
[[nodiscard]] VideoPath videoPath();

} // namespace vokarin
