#pragma once

#include "services/catalogue/animerepository.h"
#include "ui/pages/home/homeblock.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <array>

namespace vokarin {

class PresenceUpdater;
class Store;

/// The home page's loading: the presence line and the four blocks, each from
/// its cache file first and then from the service. Lives as long as one
/// showing of the page; what it started keeps reaching the store and the
/// cache files after it is gone.
class HomeController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application's controllers")
    /// The four blocks, in the order of AnimeRepository::homeBlocks().
    Q_PROPERTY(QList<HomeBlock *> blocks READ blocks CONSTANT)

public:
    /// The blocks' titles, in the order of AnimeRepository::homeBlocks().
    static const std::array<QString, AnimeRepository::homeBlockCount> &blockTitles();
    static inline const QString presenceDetails = QStringLiteral("Смотрит аниме в 4К");
    /// "на " and the host of the site's root address.
    [[nodiscard]] static QString presenceState(const QString &webSiteUrl);

    /// The services outlive this object and what it starts.
    HomeController(Store &store, AnimeRepository &animes, PresenceUpdater &presence, QString webSiteUrl,
                   QObject *parent = nullptr);

    [[nodiscard]] QList<HomeBlock *> blocks() const { return m_blocks; }

    /// Called each time the page is shown.
    Q_INVOKABLE void show();

private:
    static QCoro::Task<void> loadBlock(QPointer<HomeController> self, Store &store, AnimeRepository &animes,
                                       int index);
    void followStore();

    Store &m_store;
    AnimeRepository &m_animes;
    PresenceUpdater &m_presence;
    const QString m_webSiteUrl;
    QList<HomeBlock *> m_blocks;
};

} // namespace vokarin
