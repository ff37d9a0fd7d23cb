#pragma once

// The start of a benchmark that plays in its own process: made as the client
// makes itself, so that its figures are the client's.

#include "platform/platform.h"
#include "ui/playback/scenerenderer.h"

#include <QGuiApplication>

#include <clocale>
#include <memory>

namespace benchproc {

/// The application object, made as the client's `main` makes it: few heaps
/// first (glibc fixes their number early), the renderer for the machine
/// before the application object, C numbers for libmpv after it, which sets
/// the locale. `argc` must outlive the application.
[[nodiscard]] inline std::unique_ptr<QGuiApplication> startAsTheClient(int &argc, char **argv)
{
    vokarin::platform::shareFewHeaps();
    vokarin::setSceneRenderer();
    auto app = std::make_unique<QGuiApplication>(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    return app;
}

} // namespace benchproc
