#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace vokarin {

/// Starts the installer of a verified release and ends the program.
class HandOver {
public:
    /// Starts `program` detached from this process; false when it cannot.
    using Launcher = std::function<bool(const QString &program, const QStringList &arguments)>;
    /// Ends the process with the given exit code.
    using Exit = std::function<void(int code)>;

    /// `programPath` and `programArguments` (without the program itself) are
    /// what the installer starts again once it is done. By default the
    /// installer is started detached and the event loop is left with code 0.
    HandOver(QString programPath, QStringList programArguments, Launcher launcher = {}, Exit exit = {});

    /// Hands `installer`, kept in `folder`, to the system's installer and ends
    /// the process with exit code 0 whether or not the start succeeded: the
    /// program must not keep running beside an installer rewriting it.
    void run(const QString &installer, const QString &folder) const;

private:
    QString m_programPath;
    QStringList m_programArguments;
    Launcher m_launcher;
    Exit m_exit;
};

} // namespace vokarin
