#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <type_traits>

namespace vokarin {

/// Runs `job` on `pool` and hands its result back through a future, which the
/// UI thread can co_await without blocking.
template<typename Job>
[[nodiscard]] auto runOn(QThreadPool &pool, Job job) -> QFuture<std::invoke_result_t<Job &>>
{
    using Result = std::invoke_result_t<Job &>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    pool.start([promise, job = std::move(job)]() mutable {
        if constexpr (std::is_void_v<Result>) {
            job();
        } else {
            promise->addResult(job());
        }
        promise->finish();
    });
    return future;
}

/// Waits for `future` and moves its result out of it. Awaiting a QFuture
/// directly copies the result and leaves the original in the future, which
/// then may free a large text on the UI thread; taken, the last reference
/// goes wherever the caller hands the value on.
template<typename T> [[nodiscard]] QCoro::Task<T> resultOf(QFuture<T> future)
{
    QFuture<void> finished(future);
    co_await finished;
    co_return future.takeResult();
}

/// A pool of one thread: jobs run one after another in the order given.
class SerialWorker : public QThreadPool {
public:
    explicit SerialWorker(int expiryMs = 30000)
    {
        setMaxThreadCount(1);
        setExpiryTimeout(expiryMs);
    }
    ~SerialWorker() override { waitForDone(); }
};

} // namespace vokarin
