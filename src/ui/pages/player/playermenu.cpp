#include "ui/pages/player/playermenu.h"

#include "services/sources/sourceresolver.h"
#include "ui/store/store.h"

#include <Qt>

namespace vokarin {

PlayerMenu::PlayerMenu(Store &store, SourceResolver &sources, QString secondarySourceName, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_sources(sources)
    , m_secondarySourceName(std::move(secondarySourceName))
{
}

void PlayerMenu::setPage(const QString &page)
{
    m_page = page;
}

bool PlayerMenu::handleKey(int key)
{
    if (key == Qt::Key_Escape) {
        Q_EMIT pageRequested(QString());
        return true;
    }
    return false;
}

} // namespace vokarin
