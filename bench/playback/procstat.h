#pragma once

// What the playback benchmarks read of a running process from /proc.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QTimer>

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

/// Context switches, voluntary and not, so far: of every thread of `pid`
/// alive now, and of its main thread. Each is a time the thread woke up or
/// was put aside; a thread that ended takes its count with it.
struct Switches {
    qint64 all = 0;
    qint64 main = 0;
};

inline Switches contextSwitches(qint64 pid)
{
    Switches counted;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &thread : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(thread + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        qint64 switches = 0;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        counted.all += switches;
        if (thread.toLongLong() == pid)
            counted.main = switches;
    }
    return counted;
}

/// A "Name:   1234 kB" field of a /proc file of `process`, in MiB.
inline std::optional<double> kilobyteField(const QString &process, const char *file, const QByteArray &name)
{
    QFile status(QStringLiteral("/proc/%1/%2").arg(process, QLatin1String(file)));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return std::nullopt;
}

/// The most resident memory the process has had, in MiB.
inline std::optional<double> peakRssMiB(qint64 pid)
{
    return kilobyteField(QString::number(pid), "status", "VmHWM:");
}

/// Resident memory now, in MiB.
inline std::optional<double> rssMiB(qint64 pid)
{
    return kilobyteField(QString::number(pid), "status", "VmRSS:");
}

/// Proportional set size now (shared pages divided among their users) of
/// "self" or a pid, in MiB.
inline std::optional<double> pssMiB(const QString &process)
{
    return kilobyteField(process, "smaps_rollup", "Pss:");
}

inline std::optional<double> pssMiB(qint64 pid)
{
    return pssMiB(QString::number(pid));
}

/// The largest proportional set size of a process while it is followed,
/// sampled by a timer of this thread's event loop. Reading smaps_rollup walks
/// the process's mappings and the reader pays for it: following "self" of a
/// large process costs it milliseconds of CPU a sample, so its interval must
/// stay coarse.
class PeakPss {
public:
    explicit PeakPss(int intervalMs = 500)
    {
        m_timer.setInterval(intervalMs);
        m_timer.callOnTimeout([this] { sample(); });
    }

    void follow(const QString &process)
    {
        m_process = process;
        sample();
        m_timer.start();
    }
    void follow(qint64 pid) { follow(QString::number(pid)); }

    /// A last sample, then no more.
    void stop()
    {
        if (m_timer.isActive())
            sample();
        m_timer.stop();
    }

    [[nodiscard]] std::optional<double> peak() const { return m_peak; }

private:
    void sample()
    {
        if (const auto now = pssMiB(m_process); now && (!m_peak || *now > *m_peak))
            m_peak = now;
    }

    QString m_process;
    QTimer m_timer;
    std::optional<double> m_peak;
};

/// The X server that serves $DISPLAY: the pid in its lock file, else a
/// process named like an X server whose command line names the display.
/// Other developers' Xvfb servers run beside it; only the display tells them
/// apart. 0 when none is found.
inline qint64 xServerPid()
{
    static const QRegularExpression displayNumber(QStringLiteral("^[^:]*:(\\d+)"));
    const auto m = displayNumber.match(qEnvironmentVariable("DISPLAY"));
    if (!m.hasMatch())
        return 0;
    const QString display = m.captured(1);
    const auto isXServer = [](qint64 pid) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (!comm.open(QIODevice::ReadOnly))
            return false;
        const QByteArray name = comm.readAll().trimmed();
        return name == "Xvfb" || name == "Xorg" || name == "X" || name == "Xwayland";
    };
    QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(display));
    if (lock.open(QIODevice::ReadOnly)) {
        const qint64 pid = lock.readAll().trimmed().toLongLong();
        if (pid > 0 && isXServer(pid))
            return pid;
    }
    const QByteArray wanted = ':' + display.toLatin1();
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const qint64 pid = entry.toLongLong();
        if (pid <= 0 || !isXServer(pid))
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().split('\0').contains(wanted))
            return pid;
    }
    return 0;
}

} // namespace benchproc
