/*
 * Installs a process-wide Qt message handler for the object's lifetime, which stores each message
 * under a mutex and then passes it to the handler that was there before, restored on destruction.
 */
#include "logcounter.h"

namespace vokarin::test {

LogCounter::LogCounter()
{
    s_current = this;
    m_previous = qInstallMessageHandler(&LogCounter::handler);
}

LogCounter::~LogCounter()
{
    qInstallMessageHandler(m_previous);
    s_current = nullptr;
}

int LogCounter::count(const QString &text) const
{
    QMutexLocker lock(&m_mutex);
    int n = 0;
    for (const QString &line : m_lines)
        n += line.startsWith(text) ? 1 : 0;
    return n;
}

QStringList LogCounter::containing(const QString &text) const
{
    QMutexLocker lock(&m_mutex);
    return m_lines.filter(text);
}

void LogCounter::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (LogCounter *self = s_current) {
        QMutexLocker lock(&self->m_mutex);
        self->m_lines.append(message);
        if (self->m_previous) {
            // Released first, so that the earlier handler does not run with the mutex held.
            lock.unlock();
            self->m_previous(type, context, message);
        }
    }
}

} // namespace vokarin::test
