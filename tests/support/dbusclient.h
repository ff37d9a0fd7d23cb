/*
 * Lets a test make a D-Bus call as if it were synchronous while events keep being processed on its
 * own thread. Property reads and writes go through the same call function, as Get and Set on the
 * standard properties interface, so they share its waiting and default timeout. Qt keeps
 * connections by name, so clients alive at the same time need different names.
 */
#pragma once

// The far side of the session bus for tests: a connection of its own whose
// calls are answered while the test's event loop runs, so that the program
// under test, in the same process, can answer them.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QVariantList>

namespace vokarin::test {

class DBusClient {
public:
    explicit DBusClient(const QString &connection)
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection))
    {
    }
    ~DBusClient() { QDBusConnection::disconnectFromBus(m_bus.name()); }

    [[nodiscard]] QDBusConnection &bus() { return m_bus; }

    QDBusMessage call(const QString &service, const QString &path, const QString &interface,
                      const QString &method, const QVariantList &arguments = {}, int timeoutMs = 15000)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        QDBusPendingCallWatcher watcher(m_bus.asyncCall(message, timeoutMs));
        // A call that is already finished, such as one that failed at once, needs no wait.
        if (!watcher.isFinished()) {
            QSignalSpy finished(&watcher, &QDBusPendingCallWatcher::finished);
            (void)finished.wait(timeoutMs + 1000);
        }
        return watcher.reply();
    }

    QVariant property(const QString &service, const QString &path, const QString &interface,
                      const QString &name)
    {
        const QDBusMessage reply = call(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                        QStringLiteral("Get"), {interface, name});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        // Get wraps the value in a D-Bus variant, which is taken off here.
        return reply.arguments().constFirst().value<QDBusVariant>().variant();
    }

    QDBusMessage setProperty(const QString &service, const QString &path, const QString &interface,
                             const QString &name, const QVariant &value)
    {
        // Set expects a variant as its third argument; a bare value would go out under its own
        // type.
        return call(service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                    {interface, name, QVariant::fromValue(QDBusVariant(value))});
    }

private:
    QDBusConnection m_bus;
};

} // namespace vokarin::test
