/*
 * Builds the platform's install command from the stored program path and arguments, launches it,
 * then asks the process to end. The launch result decides which log line is written and nothing
 * else.
 */
#include "services/updater/handover.h"

#include "services/updater/installcommand.h"
#include "services/updater/updaterlog.h"

#include <QCoreApplication>
#include <QProcess>

namespace vokarin {

// An empty std::function throws when called, so a missing launcher or exit is replaced here and
// run() can call both unchecked.
HandOver::HandOver(QString programPath, QStringList programArguments, Launcher launcher, Exit exit)
    : m_programPath(std::move(programPath))
    , m_programArguments(std::move(programArguments))
    , m_launcher(launcher ? std::move(launcher)
                          : Launcher([](const QString &program, const QStringList &arguments) {
                                return QProcess::startDetached(program, arguments);
                            }))
    , m_exit(exit ? std::move(exit) : Exit([](int code) { QCoreApplication::exit(code); }))
{
}

void HandOver::run(const QString &installer, const QString &folder) const
{
    const InstallCommand command = installCommand(installer, folder, m_programPath, m_programArguments);
    // The program's own arguments may carry a deep link with tokens: name the
    // installer only.
    if (m_launcher(command.program, command.arguments))
        qCInfo(lcUpdater) << "installer started for" << installer;
    else
        qCWarning(lcUpdater) << "installer could not be started for" << installer;
    // The default exit tells the event loop to leave and returns, so control still goes back to
    // the caller of run().
    m_exit(0);
}

} // namespace vokarin
