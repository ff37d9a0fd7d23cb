#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace vokarin {

class DiscordRPC;
class Preferences;

/// The one way the interface sets the Discord presence. Callers need not
/// wait: the outcome only goes to the console.
class PresenceUpdater {
public:
    static inline const QString largeImage = QStringLiteral("your_image_key");

    /// Both outlive this object.
    PresenceUpdater(DiscordRPC &discord, const Preferences &preferences)
        : m_discord(discord)
        , m_preferences(preferences)
    {
    }

    /// Does nothing while the user has turned the presence off.
    QCoro::Task<void> updatePresence(QString details, QString stateText);

private:
    DiscordRPC &m_discord;
    const Preferences &m_preferences;
};

} // namespace vokarin
