/*
 * Copies the store's pending page at construction and passes that copy to the store's setPage2
 * when the timer fires, whatever became pending since.
 */
#include "app/pageloadingcontroller.h"

#include "ui/store/store.h"

namespace vokarin {

PageLoadingController::PageLoadingController(Store &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_target(store.currentPageLoading())
{
    m_commit.setSingleShot(true);
    m_commit.setTimerType(Qt::PreciseTimer);
    m_commit.setInterval(commitDelayMs);
    connect(&m_commit, &QTimer::timeout, this, [this] { m_store.setPage2(m_target); });
    m_commit.start();
}

} // namespace vokarin
