#include "presenceupdater.h"

#include "cachejson.h"
#include "hostbridge.h"
#include "preferences.h"
#include "storagelog.h"

namespace vokarin {

namespace {

// g++ 12 cannot hold a braced list's array across a co_await: the
// arguments are built outside the coroutine.
QJsonObject presenceArgs(const QString &details, const QString &stateText) {
    return {{QStringLiteral("details"), details},
            {QStringLiteral("stateText"), stateText},
            {QStringLiteral("largeImage"), PresenceUpdater::largeImage}};
}

void logAnswer(const CommandResult &answer) {
    if (answer.ok)
        qCInfo(lcStorage).noquote() << toCacheJson(answer.value);
    else
        qCWarning(lcStorage).noquote() << "Ошибка обновления Rich Presence:" << answer.error;
}

} // namespace

QCoro::Task<void> PresenceUpdater::updatePresence(QString details, QString stateText) {
    // Read before every update: the settings page may have changed it.
    if (m_preferences.presenceDisabled())
        co_return;
    QString command = QStringLiteral("update_rich_presence");
    QJsonObject args = presenceArgs(details, stateText);
    logAnswer(co_await m_bridge.invoke(std::move(command), std::move(args)));
}

} // namespace vokarin
