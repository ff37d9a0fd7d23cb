#pragma once

#include "app/approotcontroller.h"
#include "app/controllers.h"
#include "ui/pages/picturenetwork.h"

#include <QString>

#include <memory>

class QQmlApplicationEngine;
class QQuickWindow;

namespace vokarin {

class AppServices;

/// The interface over one set of services: the QML engine with its picture
/// network, the main window, the controllers' factory and the root that
/// starts the session. The client and the tests of its screens start it the
/// same way; only the services they pass differ.
class Application {
public:
    /// `services` outlives this object.
    explicit Application(AppServices &services);
    ~Application();
    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;

    /// Creates the main window. Returns the engine's errors, empty on success.
    [[nodiscard]] QString load();
    /// The start-up sequence of the interface; once the window exists.
    void start();

    [[nodiscard]] QQuickWindow *window() const { return m_window; }
    [[nodiscard]] QQmlApplicationEngine &engine() const { return *m_engine; }
    [[nodiscard]] Controllers &controllers() { return m_controllers; }
    [[nodiscard]] AppRootController &root() { return m_root; }

private:
    AppServices &m_services;
    PictureNetworkFactory m_pictures;
    Controllers m_controllers;
    AppRootController m_root;
    // Declared last: the window and its screens go before what they use.
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
};

} // namespace vokarin
