/*
 * Carries out the interface's requests on the main window and the system's URL handler, and picks
 * deep links out of program arguments. The window arrives separately through setWindow(), so each
 * window method does nothing while there is none; m_window is a QPointer and turns null by itself
 * when the window is destroyed.
 */
#include "platform/nativehostbridge.h"

#include "platform/deeplink.h"
#include "platform/platform.h"
#include "vokarin/config.h"

#include <QDesktopServices>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcBridge, "vokarin.bridge", QtWarningMsg)

namespace vokarin {

NativeHostBridge::NativeHostBridge(ExternalUrlPolicy openPolicy, QObject *parent)
    : HostBridge(parent)
    , m_openPolicy(std::move(openPolicy))
{
}

void NativeHostBridge::setWindow(QWindow *window)
{
    m_window = window;
}

void NativeHostBridge::setStartupArguments(const QStringList &arguments)
{
    if (const auto link = deepLinkFromArguments(arguments, QString::fromLatin1(config::deepLinkScheme)))
        m_currentDeepLink = *link;
}

void NativeHostBridge::deliverArguments(const QStringList &arguments)
{
    const auto link = deepLinkFromArguments(arguments, QString::fromLatin1(config::deepLinkScheme));
    if (!link)
        return;
    // Stored before the signal, so a slot that reads currentDeepLink() gets the new link. Only the
    // log line goes through redactSessionTokens(); the signal carries the link unchanged.
    m_currentDeepLink = *link;
    qCDebug(lcBridge).noquote() << "deep-link event:" << redactSessionTokens(*link);
    Q_EMIT deepLink({*link});
}

QString NativeHostBridge::osType() const
{
    return platform::osType();
}

QString NativeHostBridge::appVersion() const
{
    return QString::fromLatin1(config::appVersion);
}

void NativeHostBridge::minimize()
{
    if (m_window)
        m_window->showMinimized();
}

void NativeHostBridge::toggleMaximize()
{
    if (!m_window)
        return;
    if (m_window->windowStates() & Qt::WindowMaximized)
        m_window->showNormal();
    else
        m_window->showMaximized();
}

void NativeHostBridge::unmaximize()
{
    if (m_window && (m_window->windowStates() & Qt::WindowMaximized))
        m_window->showNormal();
}

void NativeHostBridge::close()
{
    if (m_window)
        m_window->close();
}

void NativeHostBridge::setFullscreen(bool on)
{
    if (!m_window)
        return;
    const bool isFullscreen = m_window->windowStates() & Qt::WindowFullScreen;
    // A repeated request must stop here: a second `true` would overwrite m_stateBeforeFullscreen
    // while already in fullscreen, and a window that had been maximized would come back at normal
    // size.
    if (on == isFullscreen)
        return;
    if (on) {
        m_stateBeforeFullscreen = m_window->windowStates() & Qt::WindowMaximized;
        m_window->showFullScreen();
    } else if (m_stateBeforeFullscreen & Qt::WindowMaximized) {
        m_window->showMaximized();
    } else {
        m_window->showNormal();
    }
}

void NativeHostBridge::startDrag()
{
    if (m_window)
        m_window->startSystemMove();
}

// Returns an empty string on success, else a text saying what failed. What gets opened is the URL
// that the policy's check returned, not the string that came in.
QString NativeHostBridge::openExternally(const QString &url)
{
    const auto allowed = m_openPolicy.check(url);
    if (!allowed)
        return QStringLiteral("Not allowed to open url %1").arg(url);
    if (!QDesktopServices::openUrl(*allowed))
        return QStringLiteral("Failed to open %1").arg(allowed->toString());
    return {};
}

BridgeSocket *NativeHostBridge::createWebSocket(QObject *parent)
{
    return new BridgeSocket(parent);
}

QString NativeHostBridge::restartProcess()
{
    // Refuses without trying; the text is the answer the caller gets.
    return QStringLiteral("process restart is not allowed");
}

} // namespace vokarin
