#pragma once

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace vokarin {

class HostBridge;
class Updater;

/// Runs the update check once, when the window has drawn its first frame, and
/// when a newer release exists drives the update screen's steps while it is
/// downloaded, verified and installed.
class UpdateController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application for the update screen")
    /// The window whose first frame starts the check; set by the screen.
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(QString currentStep READ currentStep NOTIFY currentStepChanged)
    Q_PROPERTY(QStringList doneSteps READ doneSteps NOTIFY doneStepsChanged)
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)

public:
    enum class Phase {
        Waiting, ///< for the first frame
        Checking,
        NoUpdate, ///< up to date, or the check failed: the interface shows normally
        Updating,
        Failed,     ///< the screen keeps its last texts until the program is restarted
        HandedOver, ///< the installer has been started and the process asked to end
    };
    Q_ENUM(Phase)

    static inline const QString stepFound = QStringLiteral("Найдено обновление");
    static inline const QString stepDownloading = QStringLiteral("Загрузка обновления");
    static inline const QString stepDownloaded = QStringLiteral("Обновление загружено");
    static inline const QString stepInstalling = QStringLiteral("Установка обновления");

    /// Both outlive this object.
    UpdateController(Updater &updater, HostBridge &bridge, QObject *parent = nullptr);

    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);

    bool shown() const { return m_shown; }
    QString currentStep() const { return m_currentStep; }
    QStringList doneSteps() const { return m_doneSteps; }
    Phase phase() const { return m_phase; }

Q_SIGNALS:
    void windowChanged();
    void shownChanged();
    void currentStepChanged();
    void doneStepsChanged();
    void phaseChanged();

private:
    void onFirstFrame();
    QCoro::Task<> run();
    void onDownloadStarted(qint64 contentLength);
    void onDownloadProgress();
    void onDownloadFinished();

    void setPhase(Phase phase);
    void setCurrentStep(const QString &step);
    void setDoneSteps(const QStringList &steps);

    Updater &m_updater;
    HostBridge &m_bridge;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_frameConnection;
    bool m_started = false;
    bool m_shown = false;
    QString m_currentStep;
    QStringList m_doneSteps;
    Phase m_phase = Phase::Waiting;
};

} // namespace vokarin
