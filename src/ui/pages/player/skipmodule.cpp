/*
 * Ties the skip offering to the player. A new choice of anime, episode or translation fetches its
 * moments into the store, a new position hands them to the offering, and a 10 ms timer drives the
 * countdown. After the offering has heard of a position, a tick or a button, publish() compares
 * its state with the last published values, emits what differs and starts or stops the timer. A
 * seek the offering returns goes to the engine after that.
 */
#include "ui/pages/player/skipmodule.h"

#include "services/api/apiclient.h"
#include "services/preferences/preferences.h"
#include "ui/pages/player/playerselection.h"
#include "ui/pages/player/playertext.h"
#include "ui/playback/playbackengine.h"
#include "ui/store/store.h"

#include <QLoggingCategory>

#include <cmath>

namespace vokarin {

namespace {

Q_LOGGING_CATEGORY(lcSkips, "vokarin.player")

const QString kTitle = QStringLiteral("title");

bool known(double seconds)
{
    return seconds != 0 && !std::isnan(seconds);
}

} // namespace

SkipModule::SkipModule(Store &store, PlayerSelection &selection, Preferences &preferences, ApiClient &api,
                       PlaybackEngine &engine, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_selection(selection)
    , m_preferences(preferences)
    , m_api(api)
    , m_engine(engine)
{
    // The countdown is a promise of 5 s of playing: a coarse timer would
    // stretch it by up to a twentieth.
    m_ticker.setTimerType(Qt::PreciseTimer);
    m_ticker.setInterval(SkipOffering::tickMs);
    connect(&m_ticker, &QTimer::timeout, this, &SkipModule::onTick);
}

SkipModule::~SkipModule() = default;

void SkipModule::start()
{
    // A second call would connect the signals twice and replace the offering, losing which moments
    // were already offered or declined.
    if (m_offering)
        return;
    m_offering = std::make_unique<SkipOffering>(m_preferences);
    connect(&m_selection, &PlayerSelection::changed, this, [this](PlayerSelection::Parts parts) {
        if (parts & (PlayerSelection::Anime | PlayerSelection::Episode | PlayerSelection::Translation))
            onChoiceChanged();
    });
    connect(&m_engine, &PlaybackEngine::timeChanged, this, &SkipModule::onTimeChanged);
    onChoiceChanged();
}

void SkipModule::onChoiceChanged()
{
    const QJsonValue anime = m_selection.anime();
    const QJsonValue episode = m_selection.episode();
    const QJsonValue translation = m_selection.translation();
    if (!anime.isObject() || !episode.isObject() || !translation.isObject())
        return;
    // Format 'g' writes whole numbers without a fraction and keeps a half episode: anime 12,
    // episode 3.5 gives skips/find/12/3.5.
    const QString path = QStringLiteral("skips/find/%1/%2")
                             .arg(numberOf(anime[QStringLiteral("id")]), 0, 'g', 16)
                             .arg(numberOf(episode[QStringLiteral("number")]), 0, 'g', 16);
    const QString title = translation[kTitle].toString();
    // The title is not part of the request, yet it belongs in the key because load() filters the
    // answer by it.
    const QString key = path + QLatin1Char('\n') + title;
    // The episode list arriving, or the same choice made again, is no change.
    if (key == m_loadedFor)
        return;
    m_loadedFor = key;
    // The moments of what played before are not this episode's: they go
    // now, not when (or if) the new answer comes.
    m_store.setSkips(QJsonArray());
    (void)load(QPointer<SkipModule>(this), path, title, ++m_generation);
}

// Static, with its arguments by value, because the coroutine may resume after the module is gone:
// the QPointer then reads null and no member is touched. If a second choice follows quickly, the
// first load holds generation 1 and the module 2, so the late first answer is dropped.
QCoro::Task<void> SkipModule::load(QPointer<SkipModule> self, QString path, QString translation,
                                   quint64 generation)
{
    ApiClient &api = self->m_api;
    const ApiResponse answer = co_await api.get(path);
    // Only the answer for what the screen shows now is kept; a failure keeps
    // the list there is.
    if (!self || generation != self->m_generation)
        co_return;
    if (!answer.ok() || !answer.data.isArray()) {
        qCWarning(lcSkips) << "skips not loaded:" << answer.status << answer.error;
        co_return;
    }
    self->m_store.setSkips(momentsToOffer(answer.data, translation, self->m_preferences.skipsCategory()));
}

void SkipModule::onTimeChanged()
{
    const double position = m_engine.position();
    if (position == m_position)
        return;
    m_position = position;
    if (!known(position))
        return;
    const QJsonArray moments = m_store.skips().toArray();
    // The lookup follows every frame; the console hears of it when its
    // result changes.
    const QJsonValue found = findSkipAt(position, moments, SkipOffering::lead);
    if (found != m_found) {
        m_found = found;
        qCInfo(lcSkips).noquote() << "sk" << found;
    }
    m_offering->positionChanged(position, moments);
    publish();
}

void SkipModule::onTick()
{
    if (!m_offering->counting())
        return;
    const bool playing =
        countdownRuns(m_engine.paused(), m_engine.buffering(), m_engine.position(), m_engine.duration());
    // Read before the tick, which clears the decision when the countdown runs out; the log line
    // still needs it.
    const QString decision = m_offering->automaticDecision();
    const std::optional<double> seek = m_offering->tick(playing);
    if (!m_offering->counting())
        qCInfo(lcSkips).noquote() << "ACT" << decision;
    // The buttons and the timer are settled before the seek moves the position.
    publish();
    if (seek)
        m_engine.seekTo(*seek);
}

void SkipModule::skip()
{
    if (!m_offering)
        return;
    const std::optional<double> seek = m_offering->skip();
    publish();
    if (seek)
        m_engine.seekTo(*seek);
}

void SkipModule::watch()
{
    if (!m_offering)
        return;
    m_offering->watch();
    publish();
}

void SkipModule::publish()
{
    const bool offered = m_offering->offered().isObject();
    if (offered != m_offered) {
        m_offered = offered;
        Q_EMIT offeredChanged();
    }
    if (m_offering->automaticDecision() != m_automatic) {
        m_automatic = m_offering->automaticDecision();
        Q_EMIT automaticDecisionChanged();
    }
    // The cast avoids whole-number division, which would give 0 right after the first tick; 4990
    // of 5000 is 0.998. Once a countdown ends the share is back at 1.
    const double share = double(m_offering->countdownLeft()) / SkipOffering::countdownMs;
    if (share != m_share) {
        m_share = share;
        Q_EMIT countdownShareChanged();
    }
    // Starting an active QTimer restarts its interval, so each position change during a countdown
    // would put the next tick off.
    if (m_offering->counting() && !m_ticker.isActive())
        m_ticker.start();
    else if (!m_offering->counting())
        m_ticker.stop();
}

} // namespace vokarin
