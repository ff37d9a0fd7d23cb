/*
 * Chains the steps of a file: each run leaves its own future in m_lastTurn and awaits the one it
 * replaced.
 */
#include "fileturns.h"

#include <QCoro/QCoroFuture>
#include <QPromise>

#include <memory>

namespace vokarin {

QCoro::Task<void> FileTurns::run(QString file, Step step) {
    auto ended = std::make_shared<QPromise<void>>();
    ended->start();
    const QFuture<void> previous = std::exchange(m_lastTurn[file], ended->future());
    co_await previous;
    co_await step();
    ended->finish();
}

} // namespace vokarin
