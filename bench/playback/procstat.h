#pragma once

// What the playback benchmarks read of a running process from /proc.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <optional>
#include <unistd.h>

namespace benchproc {

/// utime + stime of a process ("self" or a pid), in seconds.
inline std::optional<double> cpuSeconds(const QString &process)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(process));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    // Fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return std::nullopt;
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

inline std::optional<double> cpuSeconds(qint64 pid)
{
    return cpuSeconds(QString::number(pid));
}

} // namespace benchproc
