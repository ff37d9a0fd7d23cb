#include "ui/update/updatecontroller.h"

#include "platform/hostbridge.h"
#include "services/updater/updater.h"
#include "services/updater/updaterlog.h"

#include <array>

namespace vokarin {

UpdateController::UpdateController(Updater &updater, HostBridge &bridge, QObject *parent)
    : QObject(parent)
    , m_updater(updater)
    , m_bridge(bridge)
{
}

void UpdateController::setWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    QObject::disconnect(m_frameConnection);
    m_window = window;
    if (m_window && !m_started) {
        // frameSwapped comes from the render thread: queue it to this one.
        m_frameConnection =
            connect(m_window, &QQuickWindow::frameSwapped, this, &UpdateController::onFirstFrame,
                    static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
        // A window that has already drawn everything it had would not draw again.
        m_window->update();
    }
    Q_EMIT windowChanged();
}

void UpdateController::onFirstFrame()
{
    if (m_started)
        return;
    m_started = true;
    run();
}

QCoro::Task<> UpdateController::run()
{
    const QPointer<UpdateController> self(this);
    setPhase(Phase::Checking);
    Updater &updater = m_updater;
    const UpdateCheck check = co_await updater.check();
    if (!self)
        co_return;
    if (!check.error.isEmpty()) {
        qCWarning(lcUpdater).noquote() << "ch" << check.error;
        setPhase(Phase::NoUpdate);
        co_return;
    }
    if (!check.release) {
        setPhase(Phase::NoUpdate);
        co_return;
    }

    const ReleaseManifest &release = *check.release;
    // The steps follow the download before anyone watching this screen does.
    const std::array<QMetaObject::Connection, 3> connections{
        connect(&updater, &Updater::downloadStarted, this, &UpdateController::onDownloadStarted),
        connect(&updater, &Updater::downloadProgress, this, &UpdateController::onDownloadProgress),
        connect(&updater, &Updater::downloadFinished, this, &UpdateController::onDownloadFinished),
    };
    m_shown = true;
    Q_EMIT shownChanged();
    setCurrentStep(stepFound);
    setPhase(Phase::Updating);
    qCInfo(lcUpdater).noquote() << "update" << release.version << release.pubDate << release.notes;
    const QString error = co_await updater.downloadAndInstall(release);
    if (!self)
        co_return;
    for (const QMetaObject::Connection &c : connections)
        QObject::disconnect(c);

    if (!error.isEmpty()) {
        qCWarning(lcUpdater).noquote() << error;
        setPhase(Phase::Failed);
        co_return;
    }
    setPhase(Phase::HandedOver);
    // The process should be on its way out; should it come back here anyway,
    // only a restart could bring the new version up, and that is not granted.
    const QString refusal = m_bridge.restartProcess();
    if (!refusal.isEmpty())
        qCWarning(lcUpdater).noquote() << "restart after update refused:" << refusal;
}

void UpdateController::onDownloadStarted(qint64 contentLength)
{
    QStringList done = m_doneSteps;
    done.append(stepFound);
    setDoneSteps(done);
    setCurrentStep(stepDownloading);
    if (contentLength >= 0)
        qCInfo(lcUpdater) << "downloading" << contentLength << "bytes";
    else
        qCInfo(lcUpdater) << "downloading, length unknown";
}

void UpdateController::onDownloadProgress()
{
    // The downloading step moves to the end of the list and stands there once.
    QStringList done = m_doneSteps;
    done.removeAll(stepDownloading);
    done.append(stepDownloading);
    setDoneSteps(done);
    setCurrentStep(stepDownloaded);
}

void UpdateController::onDownloadFinished()
{
    QStringList done = m_doneSteps;
    done.append(stepDownloaded);
    setDoneSteps(done);
    setCurrentStep(stepInstalling);
}

void UpdateController::setPhase(Phase phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    Q_EMIT phaseChanged();
}

void UpdateController::setCurrentStep(const QString &step)
{
    if (m_currentStep == step)
        return;
    m_currentStep = step;
    Q_EMIT currentStepChanged();
}

void UpdateController::setDoneSteps(const QStringList &steps)
{
    // Every chunk of a download lands here: redraw the rows only on a change.
    if (m_doneSteps == steps)
        return;
    m_doneSteps = steps;
    Q_EMIT doneStepsChanged();
}

} // namespace vokarin
