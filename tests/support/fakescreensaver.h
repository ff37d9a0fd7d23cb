#pragma once

// A screen saver service on the session bus, on a connection of its own:
// it hands out cookies for Inhibit, takes them back with UnInhibit and
// counts the holds of each caller. Answers to Inhibit can be held back to
// see what a caller does while one is on its way.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

namespace vokarin::test {

class FakeScreenSaver : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    struct Call {
        QString method;
        QString sender;
        uint cookie = 0;
        QString application;
        QString reason;
    };

    explicit FakeScreenSaver(const QString &connection)
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection))
    {
    }
    ~FakeScreenSaver() override
    {
        m_bus.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
        QDBusConnection::disconnectFromBus(m_bus.name());
    }

    [[nodiscard]] bool start()
    {
        return m_bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), this,
                                    QDBusConnection::ExportAllSlots) &&
               m_bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"));
    }

    /// Holds of `sender` (a unique bus name) not given back yet.
    [[nodiscard]] int holds(const QString &sender) const { return int(m_holds.value(sender).size()); }
    [[nodiscard]] QList<Call> callsFrom(const QString &sender) const
    {
        QList<Call> from;
        for (const Call &call : m_calls)
            if (call.sender == sender)
                from.append(call);
        return from;
    }

    void holdAnswers(bool hold) { m_holdAnswers = hold; }
    [[nodiscard]] int heldAnswers() const { return int(m_held.size()); }
    void answerHeld()
    {
        for (const QDBusMessage &request : std::as_const(m_held))
            m_bus.send(request.createReply(QVariant::fromValue(grant(request.service()))));
        m_held.clear();
    }

public Q_SLOTS:
    uint Inhibit(const QString &application, const QString &reason)
    {
        const QString sender = message().service();
        m_calls.append({QStringLiteral("Inhibit"), sender, 0, application, reason});
        if (m_holdAnswers) {
            setDelayedReply(true);
            m_held.append(message());
            return 0;
        }
        return grant(sender);
    }
    void UnInhibit(uint cookie)
    {
        const QString sender = message().service();
        m_calls.append({QStringLiteral("UnInhibit"), sender, cookie, {}, {}});
        m_holds[sender].remove(cookie);
    }

private:
    uint grant(const QString &sender)
    {
        const uint cookie = ++m_lastCookie;
        m_holds[sender].insert(cookie);
        return cookie;
    }

    QDBusConnection m_bus;
    QList<Call> m_calls;
    QHash<QString, QSet<uint>> m_holds;
    bool m_holdAnswers = false;
    QList<QDBusMessage> m_held;
    uint m_lastCookie = 1000;
};

} // namespace vokarin::test
