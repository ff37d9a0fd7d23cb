#include "platform/hostpaths.h"

namespace vokarin::hostpaths {

QString roamingDataFolder()
{
    // QStandardPaths names the local (non-roaming) folder on Windows.
    return qEnvironmentVariable("APPDATA");
}

QStringList discordIpcCandidates()
{
    // QLocalSocket turns a bare name into \\.\pipe\<name>.
    QStringList candidates;
    for (int n = 0; n < 10; ++n)
        candidates << QStringLiteral("discord-ipc-%1").arg(n);
    return candidates;
}

} // namespace vokarin::hostpaths
