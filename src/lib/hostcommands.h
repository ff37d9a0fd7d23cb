#pragma once

#include "commanddispatcher.h"
#include "workers.h"

#include <QString>

#include <map>
#include <memory>

namespace vokarin {

class DiscordRPC;

/// The host's own commands: `update_rich_presence`, `read_json` and
/// `write_json`. The interface awaits them; their disk and socket work runs on
/// workers, one per cache file, so that calls on one file keep the order in
/// which they were sent and the UI thread never waits for a disk.
class HostCommands {
public:
    /// `dataFolder`: the application's per-user data folder (empty when the
    /// system has none). Both objects outlive every call.
    HostCommands(QString dataFolder, DiscordRPC &discord);

    /// Must outlive `commands`' use of them.
    void registerWith(CommandDispatcher &commands);

    [[nodiscard]] QCoro::Task<CommandResult> readJson(QJsonObject args);
    [[nodiscard]] QCoro::Task<CommandResult> writeJson(QJsonObject args);
    [[nodiscard]] QCoro::Task<CommandResult> updateRichPresence(QJsonObject args);

private:
    SerialWorker &workerFor(const QString &relativeName);

    QString m_dataFolder;
    DiscordRPC &m_discord;
    std::map<QString, std::unique_ptr<SerialWorker>> m_fileWorkers;
};

} // namespace vokarin
