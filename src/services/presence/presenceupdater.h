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
    /// Takes the last activity off the user's Discord profile, as the
    /// presence is turned off: Discord would otherwise show it until the
    /// client exits. Failures go to the console.
    QCoro::Task<void> clearPresence();

private:
    DiscordRPC &m_discord;
    const Preferences &m_preferences;
};

} // namespace vokarin
