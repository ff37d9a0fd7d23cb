#include "services/presence/presenceupdater.h"

#include "services/preferences/preferences.h"
#include "services/presence/discordrpc.h"

#include <QCoro/QCoroFuture>
#include <QLoggingCategory>

// The presence writes its outcome among the storage's console lines.
Q_LOGGING_CATEGORY(lcPresence, "vokarin.core")

namespace vokarin {

namespace {

void logAnswer(const PresenceResult &answer)
{
    // A successful update has no value: the console shows it as JSON null.
    if (answer.ok)
        qCInfo(lcPresence).noquote() << "null";
    else
        qCWarning(lcPresence).noquote() << "Ошибка обновления Rich Presence:" << answer.error;
}

} // namespace

QCoro::Task<void> PresenceUpdater::updatePresence(QString details, QString stateText)
{
    // Read before every update: the settings page may have changed it.
    if (m_preferences.presenceDisabled())
        co_return;
    QFuture<PresenceResult> done = m_discord.update_rich_presence(details, stateText, largeImage);
    logAnswer(co_await done);
}

} // namespace vokarin
