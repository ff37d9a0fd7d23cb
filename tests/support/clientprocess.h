#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

namespace vokarin::test {

/// The real client binary, started with a home of its own (runtime, data,
/// config and cache folders in a temporary directory) so that tests never meet
/// a developer's running copy or their data.
class ClientHome {
public:
    ClientHome()
    {
        for (const char *sub : {"runtime", "data", "config", "cache"})
            QDir(m_dir.path()).mkpath(QString::fromLatin1(sub));
        QFile::setPermissions(path("runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    [[nodiscard]] QString path(const char *sub) const { return m_dir.filePath(QString::fromLatin1(sub)); }

    [[nodiscard]] QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
        return env;
    }

    [[nodiscard]] static QString binary(const QString &name = QStringLiteral("vokarin"))
    {
        return qEnvironmentVariable("VOKARIN_BIN_DIR") + QLatin1Char('/') + name;
    }

private:
    QTemporaryDir m_dir;
};

/// Runs a command to its end and returns its standard output.
inline QString runTool(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace vokarin::test
