/*
 * Connects three named commands to the disk functions and the Discord client. File commands run as
 * jobs on a worker chosen by the cleaned file name, and the calling coroutine waits for the
 * result; presence updates wait on the client's future instead. The dispatcher has already checked
 * the text arguments when a handler runs.
 */
#include "hostcommands.h"

#include "cachefiles.h"
#include "discordrpc.h"

#include <QCoro/QCoroFuture>

namespace vokarin {

HostCommands::HostCommands(QString dataFolder, DiscordRPC &discord)
    : m_dataFolder(std::move(dataFolder))
    , m_discord(discord) {}

void HostCommands::registerWith(CommandDispatcher &commands) {
    // The handlers capture this, so the object must outlive every call made through the
    // dispatcher.
    commands.add(QStringLiteral("update_rich_presence"),
                 {QStringLiteral("details"), QStringLiteral("stateText"), QStringLiteral("largeImage")},
                 [this](QJsonObject args) { return updateRichPresence(std::move(args)); });
    commands.add(QStringLiteral("read_json"), {QStringLiteral("filename")},
                 [this](QJsonObject args) { return readJson(std::move(args)); });
    commands.add(QStringLiteral("write_json"), {QStringLiteral("filename"), QStringLiteral("data")},
                 [this](QJsonObject args) { return writeJson(std::move(args)); });
}

SerialWorker &HostCommands::workerFor(const QString &relativeName) {
    // Keyed by the cleaned name, so "a/./b.json" and "a/b.json" share one worker. The pointer
    // keeps the returned reference valid when later entries are added.
    std::unique_ptr<SerialWorker> &worker = m_fileWorkers[relativeName];
    if (!worker)
        worker = std::make_unique<SerialWorker>();
    return *worker;
}

// The cleaned name only picks the worker; the job passes the original, which read_json cleans
// again. The job holds copies, so it touches no member from the worker.
QCoro::Task<CommandResult> HostCommands::readJson(QJsonObject args) {
    const QString fileName = args.value(QStringLiteral("filename")).toString();
    const std::optional<QString> relative = cacheRelativeName(fileName);
    // A refused name needs no disk; the shared path check gives its text.
    if (!relative)
        co_return read_json(m_dataFolder, fileName);
    // Named, not built inside the co_await: g++ 12 destroys a closure that is
    // a temporary of a co_await expression twice.
    auto job = [folder = m_dataFolder, fileName] { return read_json(folder, fileName); };
    QCoro::Task<CommandResult> done = resultOf(runOn(workerFor(*relative), std::move(job)));
    co_return co_await done;
}

QCoro::Task<CommandResult> HostCommands::writeJson(QJsonObject args) {
    // Read before args is moved into the job.
    const QString fileName = args.value(QStringLiteral("filename")).toString();
    const std::optional<QString> relative = cacheRelativeName(fileName);
    // The empty text is not written: the path check fails first and supplies the error.
    if (!relative)
        co_return write_json(m_dataFolder, fileName, QString());
    // The text can be large: it is taken out of the arguments on the worker.
    auto job = [folder = m_dataFolder, fileName, args = std::move(args)] {
        return write_json(folder, fileName, args.value(QStringLiteral("data")).toString());
    };
    QCoro::Task<CommandResult> done = resultOf(runOn(workerFor(*relative), std::move(job)));
    co_return co_await done;
}

QCoro::Task<CommandResult> HostCommands::updateRichPresence(QJsonObject args) {
    QFuture<CommandResult> done = m_discord.update_rich_presence(
        args.value(QStringLiteral("details")).toString(), args.value(QStringLiteral("stateText")).toString(),
        args.value(QStringLiteral("largeImage")).toString());
    co_return co_await done;
}

} // namespace vokarin
