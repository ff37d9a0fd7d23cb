// The screen saver hold on the session bus. Inhibit answers with a cookie
// that UnInhibit gives back; a release asked for while the cookie is still
// on its way is made as soon as the cookie arrives, also when the holder is
// gone by then.

#include "platform/screensaverinhibitor.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

#include <atomic>
#include <optional>

namespace {

Q_LOGGING_CATEGORY(lcScreenSaver, "vokarin.desktop")

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

std::atomic_bool g_toldNoBus{false};
std::atomic_bool g_toldNoService{false};

void tellOnce(std::atomic_bool &told, const QString &line)
{
    if (!told.exchange(true))
        qCWarning(lcScreenSaver).noquote() << line;
}

QDBusMessage screenSaverCall(const QString &method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, method);
    call.setArguments(arguments);
    return call;
}

} // namespace

namespace vokarin {

class ScreenSaverInhibitor::Backend : public QObject {
public:
    Backend(QString application, QString reason)
        : m_application(std::move(application))
        , m_reason(std::move(reason))
        , m_bus(QDBusConnection::sessionBus())
    {
    }

    ~Backend() override
    {
        m_wanted = false;
        release();
        if (m_asking != nullptr)
            releaseWhenAnswered(m_asking);
    }

    void set(bool on)
    {
        m_wanted = on;
        if (on && !m_cookie && m_asking == nullptr)
            ask();
        else if (!on)
            release();
    }

private:
    void ask()
    {
        if (!m_bus.isConnected()) {
            tellOnce(g_toldNoBus, QStringLiteral("No session bus: the screen may blank during playback"));
            return;
        }
        const QDBusPendingCall pending =
            m_bus.asyncCall(screenSaverCall(QStringLiteral("Inhibit"), {m_application, m_reason}));
        auto *watcher = new QDBusPendingCallWatcher(pending, this);
        m_asking = watcher;
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
            watcher->deleteLater();
            m_asking = nullptr;
            const QDBusPendingReply<uint> reply = *watcher;
            if (reply.isError()) {
                tellOnce(g_toldNoService, QStringLiteral("No screen saver service on the session bus (%1): "
                                                         "the screen may blank during playback")
                                              .arg(reply.error().name()));
                return;
            }
            m_cookie = reply.value();
            if (!m_wanted)
                release();
        });
    }

    void release()
    {
        if (!m_cookie)
            return;
        (void)m_bus.asyncCall(screenSaverCall(QStringLiteral("UnInhibit"), {*m_cookie}));
        m_cookie.reset();
    }

    // The holder goes while its Inhibit is on its way: the cookie that comes
    // afterwards is given back at once. The watcher of that Inhibit passes to
    // the application, which outlives every holder; a second watcher would
    // never hear of an answer that has already come in on the bus's thread.
    void releaseWhenAnswered(QDBusPendingCallWatcher *watcher)
    {
        QObject::disconnect(watcher, nullptr, this, nullptr);
        watcher->setParent(QCoreApplication::instance());
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [bus = m_bus, watcher] {
            watcher->deleteLater();
            const QDBusPendingReply<uint> reply = *watcher;
            if (!reply.isError())
                (void)bus.asyncCall(screenSaverCall(QStringLiteral("UnInhibit"), {reply.value()}));
        });
    }

    const QString m_application;
    const QString m_reason;
    QDBusConnection m_bus;
    bool m_wanted = false;
    QDBusPendingCallWatcher *m_asking = nullptr; // the Inhibit on its way
    std::optional<uint> m_cookie;
};

ScreenSaverInhibitor::ScreenSaverInhibitor(QString application, QString reason, QObject *parent)
    : QObject(parent)
    , m_backend(std::make_unique<Backend>(std::move(application), std::move(reason)))
{
}

ScreenSaverInhibitor::~ScreenSaverInhibitor() = default;

void ScreenSaverInhibitor::setInhibited(bool on)
{
    if (on == m_wanted)
        return;
    m_wanted = on;
    m_backend->set(on);
}

} // namespace vokarin
