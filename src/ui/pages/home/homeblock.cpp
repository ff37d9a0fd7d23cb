/*
 * Keeps one home block's loading flag and anime list, and signals only when a value really
 * changes.
 */
#include "ui/pages/home/homeblock.h"

#include "ui/pages/animetext.h"

namespace vokarin {

HomeBlock::HomeBlock(QString title, QObject *parent)
    : QObject(parent)
    , m_title(std::move(title))
{
}

void HomeBlock::setLoading(bool on)
{
    if (m_loading == on)
        return;
    m_loading = on;
    Q_EMIT loadingChanged();
}

void HomeBlock::follow(const QJsonArray &storeBlocks)
{
    const QJsonArray animes = AnimeText::blockAnimes(storeBlocks, m_title);
    // Compares contents, so an update to another block stops here.
    if (animes == m_animes)
        return;
    m_animes = animes;
    Q_EMIT animesChanged();
}

} // namespace vokarin
