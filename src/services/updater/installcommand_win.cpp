// Windows: the release is an installer program or a Windows Installer package,
// both run in passive mode (progress shown, no questions).

#include "services/updater/installcommand.h"

#include <QDir>
#include <QFileInfo>

namespace vokarin {

QString updateTarget()
{
    return QStringLiteral("windows");
}

InstallCommand installCommand(const QString &installer, const QString &folder, const QString &programPath,
                              const QStringList &programArguments)
{
    Q_UNUSED(folder)      // The installer is still running from it; the system's temp cleaning removes it.
    Q_UNUSED(programPath) // Our installers know where they put the program.
    const QString file = QDir::toNativeSeparators(installer);
    if (QFileInfo(installer).suffix().compare(QLatin1String("msi"), Qt::CaseInsensitive) == 0) {
        // Our package starts the program when VOKARIN_RELAUNCH is set, with
        // VOKARIN_RELAUNCH_ARGS as its command line.
        const QString msiexec = QDir(qEnvironmentVariable("SystemRoot", QStringLiteral("C:\\Windows")))
                                    .filePath(QStringLiteral("System32/msiexec.exe"));
        return {QDir::toNativeSeparators(msiexec),
                {QStringLiteral("/i"), file, QStringLiteral("/passive"), QStringLiteral("VOKARIN_RELAUNCH=1"),
                 QStringLiteral("VOKARIN_RELAUNCH_ARGS=") + programArguments.join(QLatin1Char(' '))}};
    }
    // Our installer program: /P passive, /R start the program when done, and
    // everything after /ARGS handed to it.
    QStringList args{QStringLiteral("/P"), QStringLiteral("/R"), QStringLiteral("/ARGS")};
    args += programArguments;
    return {file, args};
}

} // namespace vokarin
