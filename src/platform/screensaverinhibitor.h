#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace vokarin {

/// Keeps the screen from blanking while asked to: on Linux through the
/// session bus's org.freedesktop.ScreenSaver (Inhibit / UnInhibit). Asking
/// never waits for the system; a system without such a service leaves the
/// screen as it is. The hold ends with `setInhibited(false)` or with this
/// object.
class ScreenSaverInhibitor : public QObject {
    Q_OBJECT

public:
    /// `application` and `reason` are what the system may show about the hold.
    ScreenSaverInhibitor(QString application, QString reason, QObject *parent = nullptr);
    ~ScreenSaverInhibitor() override;

    void setInhibited(bool on);
    /// Asked for, whether or not the system has answered yet.
    [[nodiscard]] bool inhibited() const { return m_wanted; }

    /// The system's side; its own file per system.
    class Backend;

private:
    bool m_wanted = false;
    std::unique_ptr<Backend> m_backend;
};

} // namespace vokarin
