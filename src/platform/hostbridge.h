#pragma once

#include "platform/bridgesocket.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace vokarin {

/// What the interface calls in the host. The real one lives beside this file;
/// tests give the interface a fake.
class HostBridge : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The host bridge is given by the host")
    Q_PROPERTY(QString osType READ osType CONSTANT)
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT)
public:
    using QObject::QObject;

    [[nodiscard]] virtual QString osType() const = 0;
    [[nodiscard]] virtual QString appVersion() const = 0;
    /// The deep link the program was started with, if any.
    [[nodiscard]] virtual QString currentDeepLink() const = 0;

    Q_INVOKABLE virtual void minimize() = 0;
    Q_INVOKABLE virtual void toggleMaximize() = 0;
    Q_INVOKABLE virtual void unmaximize() = 0;
    Q_INVOKABLE virtual void close() = 0;
    Q_INVOKABLE virtual void setFullscreen(bool on) = 0;
    /// Starts moving the window with the pointer (the drag region's press).
    Q_INVOKABLE virtual void startDrag() = 0;

    /// Opens an allowed address with the system's default handler. Returns an
    /// empty text, or the error text when the address is refused or fails.
    Q_INVOKABLE virtual QString openExternally(const QString &url) = 0;

    /// A new, unconnected WebSocket owned by `parent`.
    [[nodiscard]] virtual BridgeSocket *createWebSocket(QObject *parent) = 0;

    /// Restarting the process is not granted: always the error text.
    Q_INVOKABLE virtual QString restartProcess() = 0;

Q_SIGNALS:
    /// The deep-link event: a list holding the one URL a later start carried.
    void deepLink(const QStringList &urls);
};

} // namespace vokarin
