#pragma once

#include "ui/store/store.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace vokarin {

/// The page-loading screen's logic: it takes the pending page when it comes on
/// screen and commits that page 500 ms later. A further switch meanwhile only
/// changes what is pending in the store; destroying the screen cancels the
/// commit. A precise QTimer keeps the wait honest (QML's Timer follows the
/// animation clock, which runs ahead of wall time on some drivers).
class PageLoadingController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(vokarin::Store *store READ store WRITE setStore REQUIRED)
    Q_PROPERTY(QString target READ target CONSTANT)
public:
    static constexpr int commitDelayMs = 500;

    explicit PageLoadingController(QObject *parent = nullptr);

    Store *store() const { return m_store; }
    void setStore(Store *store) { m_store = store; }
    QString target() const { return m_target; }

    void classBegin() override {}
    void componentComplete() override;

private:
    QPointer<Store> m_store;
    QString m_target;
    QTimer m_commit;
};

} // namespace vokarin
