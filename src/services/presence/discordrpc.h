#pragma once

#include "platform/workers.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <mutex>

namespace vokarin {

class DiscordIpcClient;

/// The outcome of a presence update: whether Discord took it, else the error
/// text (Discord's own message when it refused the activity).
struct PresenceResult {
    bool ok = true;
    QString error;

    [[nodiscard]] static PresenceResult success() { return {}; }
    [[nodiscard]] static PresenceResult failure(QString text) { return {false, std::move(text)}; }
};

/// The Discord client shared by presence updates: connected once at
/// start, or none for the life of the process. The client is only reached
/// under the mutex, and only on the one thread that owns its socket.
class DiscordRPC {
public:
    /// The caption of the large picture.
    static inline const QString largeText = QStringLiteral("vokarin");
    static constexpr std::chrono::milliseconds connectLimit{1500};

    DiscordRPC();
    ~DiscordRPC();
    DiscordRPC(const DiscordRPC &) = delete;
    DiscordRPC &operator=(const DiscordRPC &) = delete;

    /// Starts the one connection attempt; the future tells whether a client
    /// is held. Updates sent meanwhile wait for it.
    QFuture<bool> connectOnce(const QString &clientId, const QStringList &candidates,
                              std::chrono::milliseconds limit = connectLimit);

    /// Sets the activity on the worker.
    [[nodiscard]] QFuture<PresenceResult>
    update_rich_presence(const QString &details, const QString &stateText, const QString &largeImage);
    /// Takes the activity off the user's profile on the worker. Without a
    /// client nothing is shown, so there is nothing to take off.
    [[nodiscard]] QFuture<PresenceResult> clear_rich_presence();

private:
    std::mutex m_mutex;
    std::unique_ptr<DiscordIpcClient> m_client;
    bool m_connectStarted = false;
    // Never expires: the socket must stay with the thread that created it.
    SerialWorker m_worker{-1};
};

} // namespace vokarin
