#include "ui/pages/player/watchreporter.h"

#include "services/api/apiclient.h"
#include "services/events/eventssocket.h"
#include "services/presence/presenceupdater.h"
#include "ui/playback/playbackengine.h"
#include "ui/store/store.h"

namespace vokarin {

WatchReporter::WatchReporter(Store &store, ApiClient &api, EventsSocket &events, PresenceUpdater &presence,
                             PlaybackEngine &engine, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_api(api)
    , m_events(events)
    , m_presence(presence)
    , m_engine(engine)
{
}

void WatchReporter::start() {}

void WatchReporter::sourcesResolved() {}

void WatchReporter::restart() {}

void WatchReporter::save() {}

} // namespace vokarin
