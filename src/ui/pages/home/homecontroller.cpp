/*
 * Fills the home page's blocks: show() sets the presence line and starts one load per block, each
 * load writes its list to the store, and the store's change signal makes followStore() hand the
 * lists to the blocks. Anime thus reach a block only through the store, while its loading flag is
 * set directly. A block's place in `m_blocks`, its title in blockTitles() and its repository index
 * are the same number, so their orders must agree.
 */
#include "ui/pages/home/homecontroller.h"

#include "services/presence/presenceupdater.h"
#include "ui/store/store.h"

#include <QJsonObject>
#include <QUrl>

namespace vokarin {

namespace {

QJsonObject homeBlock(const QString &title, const QJsonValue &animes)
{
    QJsonObject block;
    block.insert(QStringLiteral("title"), title);
    block.insert(QStringLiteral("animes"), animes);
    return block;
}

bool isNone(const QJsonValue &value)
{
    return value.isNull() || value.isUndefined();
}

} // namespace

const std::array<QString, AnimeRepository::homeBlockCount> &HomeController::blockTitles()
{
    // "4К" in the second title ends with the Cyrillic Ka.
    static const std::array<QString, AnimeRepository::homeBlockCount> table{
        QStringLiteral("Сейчас смотрят"),
        QStringLiteral("Доступно в 4К"),
        QStringLiteral("Онгоинги"),
        QStringLiteral("Лучшее"),
    };
    return table;
}

QString HomeController::presenceState(const QString &webSiteUrl)
{
    return QStringLiteral("на ") + QUrl(webSiteUrl).host();
}

HomeController::HomeController(Store &store, AnimeRepository &animes, PresenceUpdater &presence,
                               QString webSiteUrl, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_animes(animes)
    , m_presence(presence)
    , m_webSiteUrl(std::move(webSiteUrl))
{
    for (const QString &title : blockTitles())
        m_blocks.append(new HomeBlock(title, this));
    // The signal reports only later changes, so this first call shows the lists the store already
    // holds.
    followStore();
    connect(&m_store, &Store::homePageListsChanged, this, &HomeController::followStore);
}

void HomeController::followStore()
{
    for (HomeBlock *block : std::as_const(m_blocks))
        block->follow(m_store.homePageLists());
}

void HomeController::show()
{
    (void)m_presence.updatePresence(presenceDetails, presenceState(m_webSiteUrl));
    // The tasks are not awaited; a QCoro coroutine runs on after its Task is dropped, so one slow
    // block does not hold up the others.
    for (int i = 0; i < AnimeRepository::homeBlockCount; ++i)
        (void)loadBlock(QPointer<HomeController>(this), m_store, m_animes, i);
}

QCoro::Task<void> HomeController::loadBlock(QPointer<HomeController> self, Store &store,
                                            AnimeRepository &animes, int index)
{
    // The store and the repository outlive the page, and the blocks keep
    // reaching the store after it is gone: the next showing starts from them.
    // Only the loaders belong to the page; `self` may go at any await.
    const QString title = blockTitles().at(std::size_t(index));
    AnimeRepository::Cached cached = [self, &store, title, index](const QJsonValue &list) {
        if (!isNone(list))
            store.addHomeBlock(homeBlock(title, list));
        if (self)
            self->m_blocks.at(index)->setLoading(true);
    };
    const QJsonValue fresh = co_await animes.homeBlock(index, std::move(cached));
    if (isNone(fresh))
        co_return;
    store.addHomeBlock(homeBlock(title, fresh));
    // `self` is tested again because the page may have gone during the await; the store was
    // written either way.
    if (self)
        self->m_blocks.at(index)->setLoading(false);
}

} // namespace vokarin
