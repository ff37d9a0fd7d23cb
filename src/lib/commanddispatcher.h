#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <functional>

namespace vokarin {

/// Outcome of a host command: a JSON value, or an error text for the caller.
struct CommandResult {
    bool ok = true;
    QJsonValue value;
    QString error;

    static CommandResult success(QJsonValue v = QJsonValue(QJsonValue::Null)) { return {true, std::move(v), {}}; }
    static CommandResult failure(QString text) { return {false, QJsonValue(QJsonValue::Null), std::move(text)}; }
};

/// The host's named commands. Each command declares the text arguments it
/// requires; a call that lacks one, or passes something other than a text, is
/// refused here and never reaches the command.
class CommandDispatcher {
public:
    using Handler = std::function<QCoro::Task<CommandResult>(QJsonObject args)>;

    void add(const QString &name, QStringList textArguments, Handler handler);
    [[nodiscard]] bool has(const QString &name) const { return m_commands.contains(name); }

    [[nodiscard]] QCoro::Task<CommandResult> invoke(QString name, QJsonObject args) const;

private:
    struct Command {
        QStringList textArguments;
        Handler handler;
    };
    QHash<QString, Command> m_commands;
};

} // namespace vokarin
