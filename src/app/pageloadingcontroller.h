#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace vokarin {

class Store;

/// The page-loading screen's logic: it takes the pending page when the screen
/// is created and commits that page 500 ms later. A further switch meanwhile
/// only changes what is pending in the store; destroying the screen (and with
/// it this controller) cancels the commit. A precise QTimer keeps the wait
/// honest (QML's Timer follows the animation clock, which runs ahead of wall
/// time on some drivers).
class PageLoadingController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application's controllers")
    Q_PROPERTY(QString target READ target CONSTANT)
public:
    static constexpr int commitDelayMs = 500;

    /// `store` outlives this object.
    explicit PageLoadingController(Store &store, QObject *parent = nullptr);

    QString target() const { return m_target; }

private:
    Store &m_store;
    QString m_target;
    QTimer m_commit;
};

} // namespace vokarin
