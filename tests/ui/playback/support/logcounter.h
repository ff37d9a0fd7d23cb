#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

namespace vokarin::test {

/// Records what is written to the console while it exists, for counting
/// lines such as "Media error": an error handled twice shows up here twice.
class LogCounter {
public:
    LogCounter();
    ~LogCounter();
    LogCounter(const LogCounter &) = delete;
    LogCounter &operator=(const LogCounter &) = delete;

    /// Lines that start with `text` (after the category's own prefix).
    [[nodiscard]] int count(const QString &text) const;
    /// Lines that hold `text` anywhere.
    [[nodiscard]] QStringList containing(const QString &text) const;

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);
    static inline LogCounter *s_current = nullptr;
    QtMessageHandler m_previous;
    mutable QMutex m_mutex;
    QStringList m_lines;
};

} // namespace vokarin::test
