#include "ui/pages/player/watchreporter.h"

#include "platform/bridgesocket.h"
#include "services/api/apiclient.h"
#include "services/events/eventssocket.h"
#include "services/presence/presenceupdater.h"
#include "ui/pages/player/playerselection.h"
#include "ui/pages/player/playertext.h"
#include "ui/pages/player/watchtext.h"
#include "ui/playback/playbackengine.h"

namespace vokarin {

WatchReporter::WatchReporter(PlayerSelection &selection, ApiClient &api, EventsSocket &events,
                             PresenceUpdater &presence, PlaybackEngine &engine, int savePeriodMs,
                             QObject *parent)
    : QObject(parent)
    , m_selection(selection)
    , m_api(api)
    , m_events(events)
    , m_presence(presence)
    , m_engine(engine)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(savePeriodMs);
    connect(&m_timer, &QTimer::timeout, this, &WatchReporter::save);
}

void WatchReporter::start()
{
    if (m_timer.isActive())
        return;
    connect(&m_selection, &PlayerSelection::changed, this, &WatchReporter::onChoice);
    m_watched = watched();
    m_timer.start();
}

// What the saves are about; a new value of the same anime, episode or
// translation does not put the next save off.
WatchReporter::Watched WatchReporter::watched() const
{
    return {numberOf(m_selection.anime()[QStringLiteral("id")]),
            numberOf(m_selection.episode()[QStringLiteral("number")]),
            m_selection.translation()[QStringLiteral("title")].toString()};
}

void WatchReporter::onChoice()
{
    const Watched now = watched();
    if (now == m_watched)
        return;
    m_watched = now;
    // The first save of a new choice comes a whole period after it.
    m_timer.start();
}

void WatchReporter::save()
{
    const double position = m_engine.position();
    if (!(position > 0))
        return;
    const QJsonValue anime = m_selection.anime();
    const QJsonValue episode = m_selection.episode();
    const QJsonValue translation = m_selection.translation();
    (void)m_api.request(
        "POST", QStringLiteral("episodes/saves/save"),
        ApiClient::JsonText{saveBody(anime, episode, translation, position, m_engine.duration())});
    // A closed or broken socket drops the message; the next save sends one
    // again.
    if (BridgeSocket *socket = m_events.current())
        socket->send(QString::fromUtf8(watchMessage(anime, episode, translation, position)));
}

void WatchReporter::sourcesResolved()
{
    const QJsonValue anime = m_selection.anime();
    (void)m_presence.updatePresence(watchingDetails(anime),
                                    watchingState(m_selection.episode(), m_selection.translation()));
}

} // namespace vokarin
