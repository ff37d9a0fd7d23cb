/*
 * Keeps a table of named handlers and checks a call's declared text arguments before running the
 * matching one. A bad call ends as a failed result, so handlers can read those keys as strings
 * unchecked.
 */
#include "commanddispatcher.h"

namespace vokarin {

void CommandDispatcher::add(const QString &name, QStringList textArguments, Handler handler)
{
    // Adding a name again replaces its earlier command.
    m_commands.insert(name, Command{std::move(textArguments), std::move(handler)});
}

// Both parameters are taken by value: the coroutine may outlive the caller's own objects.
QCoro::Task<CommandResult> CommandDispatcher::invoke(QString name, QJsonObject args) const
{
    const auto it = m_commands.constFind(name);
    if (it == m_commands.constEnd())
        co_return CommandResult::failure(QStringLiteral("command %1 not found").arg(name));

    for (const QString &key : it->textArguments) {
        const QJsonValue v = args.value(key);
        if (v.isUndefined())
            co_return CommandResult::failure(
                QStringLiteral("invalid args `%1` for command `%2`: command %2 missing required key %1")
                    .arg(key, name));
        if (!v.isString())
            co_return CommandResult::failure(
                QStringLiteral("invalid args `%1` for command `%2`: invalid type, expected a string")
                    .arg(key, name));
    }
    // Copy the handler: the dispatcher may be changed while this call waits.
    const Handler handler = it->handler;
    co_return co_await handler(std::move(args));
}

} // namespace vokarin
