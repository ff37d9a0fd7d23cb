#pragma once

#include <QString>
#include <QStringList>

namespace vokarin {

/// A program to start and its arguments.
struct InstallCommand {
    QString program;
    QStringList arguments;
};

/// The running build's operating system as update manifests name it
/// ("linux", "windows").
[[nodiscard]] QString updateTarget();

/// How this system installs the verified release file `installer` without
/// questions and then starts `programPath` again with `programArguments`.
/// `folder` is the private folder holding the file; the command may remove it
/// once it is done with it.
[[nodiscard]] InstallCommand installCommand(const QString &installer, const QString &folder,
                                            const QString &programPath, const QStringList &programArguments);

} // namespace vokarin
