#include "ui/pages/player/watchreporter.h"

#include "platform/bridgesocket.h"
#include "services/api/apiclient.h"
#include "services/events/eventssocket.h"
#include "services/presence/presenceupdater.h"
#include "ui/pages/player/playertext.h"
#include "ui/pages/player/watchtext.h"
#include "ui/playback/playbackengine.h"
#include "ui/store/store.h"

namespace vokarin {

WatchReporter::WatchReporter(Store &store, ApiClient &api, EventsSocket &events, PresenceUpdater &presence,
                             PlaybackEngine &engine, int savePeriodMs, QObject *parent)
    : QObject(parent)
    , m_store(store)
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
    for (auto changed :
         {&Store::currentAnimeChanged, &Store::currentEpisodeChanged, &Store::currentTranslationChanged})
        connect(&m_store, changed, this, &WatchReporter::onChoice);
    m_watched = watched();
    m_timer.start();
}

// What the saves are about; a new value of the same anime, episode or
// translation does not put the next save off.
WatchReporter::Watched WatchReporter::watched() const
{
    return {numberOf(m_store.currentAnime()[QStringLiteral("id")]),
            numberOf(m_store.currentEpisode()[QStringLiteral("number")]),
            m_store.currentTranslation()[QStringLiteral("title")].toString()};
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
    const QJsonValue anime = m_store.currentAnime();
    const QJsonValue episode = m_store.currentEpisode();
    const QJsonValue translation = m_store.currentTranslation();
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
    const QJsonValue anime = m_store.currentAnime();
    (void)m_presence.updatePresence(watchingDetails(anime),
                                    watchingState(m_store.currentEpisode(), m_store.currentTranslation()));
}

} // namespace vokarin
