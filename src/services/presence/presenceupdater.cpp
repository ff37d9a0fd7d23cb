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

QCoro::Task<void> PresenceUpdater::clearPresence()
{
    QFuture<PresenceResult> done = m_discord.clear_rich_presence();
    const PresenceResult answer = co_await done;
    // Nothing to say when it went: the user asked for the presence to go.
    if (!answer.ok)
        logAnswer(answer);
}

} // namespace vokarin
