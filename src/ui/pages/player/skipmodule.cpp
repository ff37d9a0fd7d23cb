#include "ui/pages/player/skipmodule.h"

#include "services/api/apiclient.h"
#include "services/preferences/preferences.h"
#include "ui/playback/playbackengine.h"
#include "ui/store/store.h"

namespace vokarin {

SkipModule::SkipModule(Store &store, Preferences &preferences, ApiClient &api, PlaybackEngine &engine,
                       QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_preferences(preferences)
    , m_api(api)
    , m_engine(engine)
{
}

void SkipModule::start() {}

} // namespace vokarin
