/*
 * Hands every use of the Discord client to one worker as a queued job and returns a future for its
 * result. The public calls gather their arguments on the caller's thread; the job then takes
 * m_mutex, looks at m_client and makes the blocking call. Only one connection is ever attempted,
 * so after a failed one m_client stays null: updates then fail, while clearing succeeds.
 */
#include "services/presence/discordrpc.h"

#include "services/presence/discordipc.h"

#include <QCoreApplication>
#include <QJsonObject>

namespace vokarin {

DiscordRPC::DiscordRPC() = default;

DiscordRPC::~DiscordRPC()
{
    // The socket is closed on its own thread, before that thread ends.
    m_worker.start([this] {
        const std::lock_guard lock(m_mutex);
        m_client.reset();
    });
    // The queued job captures `this`, so the members must stay alive until it has run.
    m_worker.waitForDone();
}

QFuture<bool> DiscordRPC::connectOnce(const QString &clientId, const QStringList &candidates,
                                      std::chrono::milliseconds limit)
{
    // A repeated call ignores its arguments and only asks whether a client is held. The flag is
    // read and set on the caller's thread, outside m_mutex, so calls to connectOnce must not
    // overlap.
    if (m_connectStarted)
        return runOn(m_worker, [this] {
            const std::lock_guard lock(m_mutex);
            return m_client != nullptr;
        });
    // Set before the outcome is known, so a failed attempt is not repeated either.
    m_connectStarted = true;
    return runOn(m_worker, [this, clientId, candidates, limit] {
        const std::lock_guard lock(m_mutex);
        m_client = DiscordIpcClient::connect(clientId, candidates, limit);
        return m_client != nullptr;
    });
}

QFuture<PresenceResult> DiscordRPC::update_rich_presence(const QString &details, const QString &stateText,
                                                         const QString &largeImage)
{
    const qint64 pid = QCoreApplication::applicationPid();
    return runOn(m_worker, [this, details, stateText, largeImage, pid] {
        const std::lock_guard lock(m_mutex);
        if (!m_client)
            return PresenceResult::failure(QStringLiteral("Discord RPC client is not initialized"));
        const QJsonObject activity{
            {QStringLiteral("state"), stateText},
            {QStringLiteral("details"), details},
            {QStringLiteral("assets"), QJsonObject{{QStringLiteral("large_image"), largeImage},
                                                   {QStringLiteral("large_text"), largeText}}},
        };
        const QString error = m_client->setActivity(activity, pid);
        return error.isEmpty() ? PresenceResult::success() : PresenceResult::failure(error);
    });
}

QFuture<PresenceResult> DiscordRPC::clear_rich_presence()
{
    const qint64 pid = QCoreApplication::applicationPid();
    return runOn(m_worker, [this, pid] {
        const std::lock_guard lock(m_mutex);
        if (!m_client)
            return PresenceResult::success();
        const QString error = m_client->clearActivity(pid);
        return error.isEmpty() ? PresenceResult::success() : PresenceResult::failure(error);
    });
}

} // namespace vokarin
