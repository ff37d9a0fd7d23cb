#include "platform/hostpaths.h"

#include <QDir>
#include <QStandardPaths>

namespace vokarin::hostpaths {

QString roamingDataFolder()
{
    // Linux has no roaming profile: the per-user data folder ($XDG_DATA_HOME)
    // plays its part.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QStringList discordIpcCandidates()
{
    QStringList bases;
    for (const char *variable : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty())
            bases << QDir::cleanPath(value);
    }
    bases << QStringLiteral("/tmp");
    bases.removeDuplicates();

    // Snap and Flatpak builds of Discord put their socket in a folder of
    // their own below the runtime folder.
    static const QStringList sandboxes = {
        QString(),
        QStringLiteral("snap.discord"),
        QStringLiteral("app/com.discordapp.Discord"),
        QStringLiteral(".flatpak/com.discordapp.Discord/xdg-run"),
    };

    QStringList candidates;
    for (const QString &base : bases) {
        for (const QString &sandbox : sandboxes) {
            const QDir dir(sandbox.isEmpty() ? base : base + QLatin1Char('/') + sandbox);
            for (int n = 0; n < 10; ++n)
                candidates << dir.filePath(QStringLiteral("discord-ipc-%1").arg(n));
        }
    }
    return candidates;
}

} // namespace vokarin::hostpaths
