#include "app/pageloadingcontroller.h"

namespace vokarin {

PageLoadingController::PageLoadingController(QObject *parent)
    : QObject(parent)
{
    m_commit.setSingleShot(true);
    m_commit.setTimerType(Qt::PreciseTimer);
    m_commit.setInterval(commitDelayMs);
    connect(&m_commit, &QTimer::timeout, this, [this] {
        if (m_store)
            m_store->setPage2(m_target);
    });
}

void PageLoadingController::componentComplete()
{
    if (!m_store)
        return;
    m_target = m_store->currentPageLoading();
    m_commit.start();
}

} // namespace vokarin
