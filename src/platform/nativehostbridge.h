#pragma once

#include "platform/externalurlpolicy.h"
#include "platform/hostbridge.h"

#include <QPointer>
#include <QWindow>

namespace vokarin {

/// The host bridge of the running program, over the main window and the
/// system's URL handler.
class NativeHostBridge final : public HostBridge {
    Q_OBJECT
public:
    explicit NativeHostBridge(ExternalUrlPolicy openPolicy, QObject *parent = nullptr);

    void setWindow(QWindow *window);
    /// The first copy's own argument list: a deep link in it becomes the current
    /// one (the interface is not listening yet, so no event reaches it).
    void setStartupArguments(const QStringList &arguments);
    /// A later start's argument list: emits the deep-link event when it carries one.
    void deliverArguments(const QStringList &arguments);

    QString osType() const override;
    QString appVersion() const override;
    QString currentDeepLink() const override { return m_currentDeepLink; }

    void minimize() override;
    void toggleMaximize() override;
    void unmaximize() override;
    void close() override;
    void setFullscreen(bool on) override;
    void startDrag() override;
    QString openExternally(const QString &url) override;
    BridgeSocket *createWebSocket(QObject *parent) override;
    QString restartProcess() override;

private:
    ExternalUrlPolicy m_openPolicy;
    QPointer<QWindow> m_window;
    QString m_currentDeepLink;
    Qt::WindowStates m_stateBeforeFullscreen = Qt::WindowNoState;
};

} // namespace vokarin
