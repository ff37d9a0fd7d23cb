#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

class QDeadlineTimer;
class QLocalSocket;

namespace vokarin {

/// A client of the Discord desktop application's local IPC socket. Frames are
/// a little-endian op code and length followed by that many bytes of JSON.
/// Every call blocks until it is answered or its time runs out, so the client
/// belongs to one worker thread, which also creates and destroys it.
class DiscordIpcClient {
public:
    enum class Op : quint32 { Handshake = 0, Frame = 1, Close = 2, Ping = 3, Pong = 4 };

    /// Tries each socket in turn and keeps the first whose handshake for
    /// `clientId` is accepted within `limit`; null when none is.
    [[nodiscard]] static std::unique_ptr<DiscordIpcClient>
    connect(const QString &clientId, const QStringList &candidates, std::chrono::milliseconds limit);

    ~DiscordIpcClient();
    DiscordIpcClient(const DiscordIpcClient &) = delete;
    DiscordIpcClient &operator=(const DiscordIpcClient &) = delete;

    /// Replaces the current activity. Returns an empty text on success, else
    /// the error (Discord's own message when it refuses the activity).
    [[nodiscard]] QString setActivity(const QJsonObject &activity, qint64 pid);
    /// Removes the activity this process set; the same outcome as setActivity.
    [[nodiscard]] QString clearActivity(qint64 pid);

    /// How long setActivity waits for Discord's answer.
    static constexpr std::chrono::milliseconds answerLimit{5000};

private:
    struct Frame {
        Op op;
        QJsonObject body;
    };

    explicit DiscordIpcClient(std::unique_ptr<QLocalSocket> socket);
    /// One SET_ACTIVITY with these arguments, and its answer.
    [[nodiscard]] QString sendActivity(const QJsonObject &args);
    [[nodiscard]] bool handshake(const QString &clientId, QDeadlineTimer deadline);
    [[nodiscard]] bool writeFrame(Op op, const QJsonObject &body);
    [[nodiscard]] std::optional<Frame> readFrame(QDeadlineTimer deadline);
    [[nodiscard]] bool waitForBytes(qint64 count, QDeadlineTimer deadline);
    /// Once the connection is gone it stays gone: every later call fails with
    /// the same text.
    QString closeWith(const QString &reason);
    [[nodiscard]] QString lostText() const;

    std::unique_ptr<QLocalSocket> m_socket;
    QString m_closed;
};

} // namespace vokarin
