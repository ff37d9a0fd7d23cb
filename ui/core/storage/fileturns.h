#pragma once

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QString>

#include <functional>

namespace vokarin {

/// Lets steps on one file take turns on the UI thread: a step starts only
/// when every step given earlier for the same file has ended, however long
/// each waits for the host meanwhile. Steps on different files run freely.
class FileTurns {
public:
    using Step = std::function<QCoro::Task<void>()>;

    [[nodiscard]] QCoro::Task<void> run(QString file, Step step);

private:
    QHash<QString, QFuture<void>> m_lastTurn;
};

} // namespace vokarin
