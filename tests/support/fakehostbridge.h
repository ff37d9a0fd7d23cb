/*
 * Stands in for the host so that interface code can run without acting on a real window or opening
 * a real address. Requests are appended to public lists that a test reads afterwards, while the
 * public strings let it choose what the host reports.
 */
#pragma once

#include "platform/hostbridge.h"

#include <QStringList>

namespace vokarin::test {

/// A host bridge that records what the interface asked of it. WebSockets are
/// real.
class FakeHostBridge final : public HostBridge {
    Q_OBJECT
public:
    using HostBridge::HostBridge;

    QStringList calls;  ///< window operations, in order
    QStringList opened; ///< addresses handed to openExternally
    QString os = QStringLiteral("linux");
    QString deepLinkAtStart;

    QString osType() const override { return os; }
    QString appVersion() const override { return QStringLiteral("0.4.5"); }
    QString currentDeepLink() const override { return deepLinkAtStart; }
    void minimize() override { calls << QStringLiteral("minimize"); }
    void toggleMaximize() override { calls << QStringLiteral("toggleMaximize"); }
    void unmaximize() override { calls << QStringLiteral("unmaximize"); }
    void close() override { calls << QStringLiteral("close"); }
    // The flag is formatted as a number, so turning fullscreen on records "fullscreen:1" and
    // turning it off "fullscreen:0".
    void setFullscreen(bool on) override { calls << QStringLiteral("fullscreen:%1").arg(on); }
    void startDrag() override { calls << QStringLiteral("startDrag"); }
    QString openExternally(const QString &url) override
    {
        opened << url;
        return {};
    }
    BridgeSocket *createWebSocket(QObject *parent) override { return new BridgeSocket(parent); }
    // Refuses with a fixed text and leaves no entry in the recorded calls.
    QString restartProcess() override { return QStringLiteral("process restart is not allowed"); }
};

} // namespace vokarin::test
