#pragma once

#include "pagecontext.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <array>

namespace vokarin {

/// The home page's loading: the presence line and the four blocks, each from
/// its cache file first and then from the service. Lives as long as one
/// showing of the page; what it started keeps reaching the store and the
/// cache files after it is gone.
class HomeController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vokarin::PageContext *context READ context WRITE setContext NOTIFY contextChanged REQUIRED)
    Q_PROPERTY(QStringList titles READ titles CONSTANT)
    /// Title → true while that block waits for the service.
    Q_PROPERTY(QJsonObject loading READ loading NOTIFY loadingChanged)

public:
    struct Block {
        QString title;
        QString cacheFile;
        QString request;
    };
    static const std::array<Block, 4> &blocks();
    static inline const QString presenceDetails = QStringLiteral("Смотрит аниме в 4К");
    /// "на " and the host of the site's root address.
    [[nodiscard]] static QString presenceState(const QString &webSiteUrl);

    using QObject::QObject;

    PageContext *context() const { return m_context; }
    void setContext(PageContext *context);
    QStringList titles() const;
    QJsonObject loading() const { return m_loading; }

    /// Called each time the page is shown.
    Q_INVOKABLE void show();

Q_SIGNALS:
    void contextChanged();
    void loadingChanged();

private:
    static QCoro::Task<void> loadBlock(QPointer<HomeController> self, PageContext *context, int index);
    void setLoading(const QString &title, bool on);

    QPointer<PageContext> m_context;
    QJsonObject m_loading;
};

} // namespace vokarin
