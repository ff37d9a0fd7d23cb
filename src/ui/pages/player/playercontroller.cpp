#include "ui/pages/player/playercontroller.h"

#include "platform/hostbridge.h"
#include "services/catalogue/animerepository.h"
#include "services/preferences/preferences.h"
#include "services/sources/qualities.h"
#include "services/sources/sourceresolver.h"
#include "ui/pages/player/playertext.h"
#include "ui/pages/player/skipoffering.h"
#include "ui/store/store.h"

#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcPlayer, "vokarin.player")

namespace vokarin {

namespace {

const QString kId = QStringLiteral("id");
const QString kNumber = QStringLiteral("number");
const QString kTitle = QStringLiteral("title");
const QString kWatchSave = QStringLiteral("watch_save");

// A share of the timeline, in steps finer than a pixel of any bar but
// coarse enough that an episode's position moves it every second or so, not
// with every frame. An unknown duration leaves it empty.
double share(double part, double whole)
{
    constexpr double steps = 2048;
    if (!(whole > 0) || std::isnan(part))
        return 0;
    return std::round(std::clamp(part / whole, 0.0, 1.0) * steps) / steps;
}

} // namespace

PlayerController::PlayerController(Services services, QString secondarySourceName, int savePeriodMs,
                                   QObject *parent)
    : QObject(parent)
    , m_store(services.store)
    , m_preferences(services.preferences)
    , m_animes(services.animes)
    , m_sources(services.sources)
    , m_bridge(services.bridge)
    , m_secondarySourceName(std::move(secondarySourceName))
    , m_selection(services.store)
    , m_engine(services.preferences, services.network)
    , m_skips(services.store, m_selection, services.preferences, services.api, m_engine)
    , m_menu(m_selection, services.sources, m_secondarySourceName)
    , m_reporter(m_selection, services.api, services.events, services.presence, m_engine, savePeriodMs)
    , m_desktop(m_selection, m_engine, m_menu, this)
{
    // The screen hands its engine and parts to the view; they are this object's.
    for (QObject *part : std::initializer_list<QObject *>{&m_engine, &m_skips, &m_menu})
        QQmlEngine::setObjectOwnership(part, QQmlEngine::CppOwnership);
    // What the desktop's media controls ask for is done as the screen's own
    // buttons do it.
    MediaSession &session = m_desktop.session();
    session.setCanGoNext(hasNextEpisode());
    connect(this, &PlayerController::nextEpisodeChanged, this,
            [this] { m_desktop.session().setCanGoNext(hasNextEpisode()); });
    connect(&session, &MediaSession::playPauseRequested, this, &PlayerController::togglePlay);
    connect(&session, &MediaSession::playRequested, this, [this] {
        if (m_engine.paused())
            togglePlay();
    });
    connect(&session, &MediaSession::pauseRequested, this, [this] {
        if (!m_engine.paused())
            togglePlay();
    });
    connect(&session, &MediaSession::nextRequested, this, &PlayerController::playNextEpisode);
    connect(&session, &MediaSession::seekRequested, this, &PlayerController::seekBy);
    connect(&session, &MediaSession::positionRequested, this,
            [this](double seconds) { seekTo(QJsonValue(seconds)); });
    connect(&session, &MediaSession::rateRequested, this, &PlayerController::setSpeed);
    // The menu holds the open page and the speed; the screen shows them.
    connect(&m_menu, &PlayerMenu::pageChanged, this, &PlayerController::settingsMenuStateChanged);
    connect(&m_menu, &PlayerMenu::speedChanged, this, [this] {
        if (m_engine.player())
            m_engine.player()->setSpeed(speed());
        Q_EMIT speedChanged();
    });
    m_fadeDelay.setSingleShot(true);
    m_fadeDelay.setTimerType(Qt::PreciseTimer);
    m_fadeDelay.setInterval(fadeDelayMs);
    connect(&m_fadeDelay, &QTimer::timeout, this, [this] {
        m_fadeOut.setStartValue(m_controlsOpacity);
        m_fadeOut.start();
    });
    m_fadeOut.setDuration(fadeOutMs);
    m_fadeOut.setEndValue(0.0);
    connect(&m_fadeOut, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setControlsOpacity(value.toDouble()); });
    // The controls fade from the first source played on.
    connect(&m_engine, &PlaybackEngine::controlsFadeRequested, this, [this] {
        if (m_fadeArmed)
            return;
        m_fadeArmed = true;
        controlsActivity();
    });
    connect(&m_engine, &PlaybackEngine::timeChanged, this, &PlayerController::onPlayingChanged);
    m_nextOfferTimer.setSingleShot(true);
    m_nextOfferTimer.setTimerType(Qt::PreciseTimer);
    m_nextOfferTimer.setInterval(nextOfferMs);
    connect(&m_nextOfferTimer, &QTimer::timeout, this, &PlayerController::playNextEpisode);
    connect(&m_engine, &PlaybackEngine::endedChanged, this, &PlayerController::onEnded);
    connect(&m_engine, &PlaybackEngine::failureChanged, this, &PlayerController::updateTime);
    connect(&m_engine, &PlaybackEngine::failed, this,
            [this](PlaybackEngine::Failure kind) { m_store.setPlayerMessage(failureMessage(kind)); });
    // Playing again, nothing is in the way: neither a failure nor "Загрузка...".
    connect(&m_engine, &PlaybackEngine::playing, this, [this] { m_store.setPlayerMessage(QString()); });
    connect(&m_engine, &PlaybackEngine::timeChanged, this, &PlayerController::updateTime);
    connect(&m_engine, &PlaybackEngine::bufferingChanged, this, &PlayerController::updateTime);
    connect(&m_engine, &PlaybackEngine::bufferPositionChanged, this, &PlayerController::updateTime);
    connect(&m_engine, &PlaybackEngine::playerChanged, this, [this] {
        if (m_engine.player())
            m_engine.player()->setSpeed(speed());
    });
    updateTime();
}

PlayerController::~PlayerController()
{
    if (m_keyWindow)
        m_keyWindow->removeEventFilter(this);
    // Full screen is the player's: the page that follows (a deep link may
    // lead away from it) has its title bar and its way out.
    if (m_store.fullscreen()) {
        m_bridge.setFullscreen(false);
        m_store.setFullscreen(false);
    }
}

void PlayerController::show()
{
    if (m_shown)
        return;
    m_shown = true;
    m_selection.takeFromStore();
    connect(&m_selection, &PlayerSelection::changed, this, &PlayerController::onSelectionChanged);
    connect(&m_store, &Store::playerMessageChanged, this, &PlayerController::onPlayerMessage);
    connect(&m_store, &Store::playerMessageChanged, this, &PlayerController::messageChanged);
    connect(&m_store, &Store::skipsChanged, this, &PlayerController::updateSkipRanges);
    updateSkipRanges();
    m_skips.start();
    m_reporter.start();

    const QJsonValue anime = m_selection.anime();
    if (anime.isObject()) {
        const QJsonArray episodes = m_selection.episodes();
        // The list in the store belongs to this anime: the episode and
        // translation chosen with it stay.
        const bool listed = !episodes.isEmpty() &&
                            numberOf(episodes.first()[QStringLiteral("anime_id")]) == numberOf(anime[kId]);
        if (!listed)
            (void)loadEpisodes(QPointer<PlayerController>(this), anime);
    }
    onEpisodeOrTranslation();
}

QCoro::Task<void> PlayerController::loadEpisodes(QPointer<PlayerController> self, QJsonValue anime)
{
    AnimeRepository &animes = self->m_animes;
    const std::optional<QJsonArray> episodes = co_await animes.episodes(anime[kId]);
    // A failure is on the console already; the store keeps what it had and
    // the screen stays without a source.
    if (!self || !episodes)
        co_return;
    if (numberOf(self->m_selection.anime()[kId]) != numberOf(anime[kId]))
        co_return;
    self->chooseDefaults(*episodes);
}

void PlayerController::chooseDefaults(const QJsonArray &episodes)
{
    m_selection.setEpisodes(episodes);
    const QJsonValue episode = defaultEpisode(episodes, m_selection.anime(), m_store.pageProps()[kWatchSave]);
    if (!episode.isObject())
        return;
    const QJsonArray translations = orderTranslations(episodeTranslations(episode), m_secondarySourceName);
    // An episode without translations has nothing to play; another anime's
    // translation must not stand in for one.
    m_selection.choose(episode, translations.isEmpty() ? QJsonValue() : translations.first());
    if (translations.isEmpty())
        m_engine.playSource(QJsonValue());
}

void PlayerController::onSelectionChanged(PlayerSelection::Parts parts)
{
    if (parts & (PlayerSelection::Episode | PlayerSelection::Translation))
        onEpisodeOrTranslation();
    if (parts & PlayerSelection::Source) {
        playCurrentQuality();
        Q_EMIT qualityBadgeChanged();
    }
    if (parts & (PlayerSelection::Episodes | PlayerSelection::Episode | PlayerSelection::Translation))
        Q_EMIT nextEpisodeChanged();
}

void PlayerController::onEpisodeOrTranslation()
{
    const QJsonValue anime = m_selection.anime();
    const QJsonValue episode = m_selection.episode();
    const QJsonValue translation = m_selection.translation();
    if (!anime.isObject() || !episode.isObject() || !translation.isObject())
        return;
    m_store.setPlayerMessage(loadingMessage);
    // What plays is of the episode or translation left behind: it stops
    // rather than go on (and be saved) under the new one's name.
    m_engine.stop();
    m_selection.setSource(QJsonValue());
    seekTo(0);
    (void)resolve(QPointer<PlayerController>(this), anime, episode, translation, ++m_resolution);
}

QCoro::Task<void> PlayerController::resolve(QPointer<PlayerController> self, QJsonValue anime,
                                            QJsonValue episode, QJsonValue translation, quint64 generation)
{
    SourceResolver &sources = self->m_sources;
    const QString title = translation[kTitle].toString();
    QJsonArray found = co_await sources.resolveSources(qint64(numberOf(anime[kId])),
                                                       qint64(numberOf(episode[kNumber])), title, QString());
    // Only the answer for what the screen shows now is played.
    if (!self || generation != self->m_resolution)
        co_return;
    self->onResolved(found, anime, episode);
}

void PlayerController::onResolved(const QJsonArray &sources, const QJsonValue &anime,
                                  const QJsonValue &episode)
{
    const QJsonArray ordered = byDescendingQuality(sources);
    m_selection.setSources(ordered);
    if (ordered.isEmpty()) {
        // Nothing to play: the screen says so, and the presence does not
        // name an episode that is not playing.
        m_engine.playSource(QJsonValue());
        return;
    }
    m_reporter.sourcesResolved();
    // The source was cleared when the choice changed: this one is new, and
    // the change plays it.
    m_selection.setSource(ordered.first());
    if (const std::optional<double> time = resumeTime(m_store.pageProps()[kWatchSave], anime, episode))
        seekTo(*time);
}

void PlayerController::playCurrentQuality()
{
    const QJsonValue source = m_selection.source();
    // No source is what a change of choice leaves until its sources come:
    // the engine was stopped for it already.
    if (source.isObject())
        m_engine.playSource(source[QStringLiteral("src")]);
}

void PlayerController::onPlayerMessage()
{
    const QJsonValue message = m_store.playerMessage();
    if (!message.isString() || message.toString().isEmpty())
        return;
    // Each message clears whatever is shown 10 s later; a newer message does
    // not put an older one's timer off.
    QTimer::singleShot(messageShownMs, Qt::PreciseTimer, this,
                       [this] { m_store.setPlayerMessage(QString()); });
}

QString PlayerController::failureMessage(PlaybackEngine::Failure kind)
{
    switch (kind) {
    case PlaybackEngine::Failure::None:
        break;
    case PlaybackEngine::Failure::MissingSource:
        return missingSourceMessage;
    case PlaybackEngine::Failure::SignedInOnly:
        return signedInOnlyMessage;
    case PlaybackEngine::Failure::Network:
        return networkErrorMessage;
    case PlaybackEngine::Failure::Media:
        return loadErrorMessage;
    }
    return {};
}

// --- Controls ----------------------------------------------------------------

void PlayerController::controlsActivity()
{
    m_fadeOut.stop();
    setControlsOpacity(1);
    if (m_fadeArmed && m_playing)
        m_fadeDelay.start();
    else
        m_fadeDelay.stop();
}

// Paused, the controls stay shown; playing again, they fade after the delay.
void PlayerController::onPlayingChanged()
{
    const bool playing = !m_engine.paused();
    if (playing == m_playing)
        return;
    m_playing = playing;
    controlsActivity();
}

void PlayerController::setControlsOpacity(double opacity)
{
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (opacity == m_controlsOpacity)
        return;
    const bool wasHidden = pointerHidden();
    const bool wasFaded = m_controlsOpacity == 0;
    m_controlsOpacity = opacity;
    // Faded out, the controls' values stood still: they catch up now.
    if (wasFaded)
        updateTime();
    Q_EMIT controlsOpacityChanged();
    if (pointerHidden() != wasHidden)
        Q_EMIT pointerHiddenChanged();
}

void PlayerController::pointerAt(const QPointF &point)
{
    if (point == m_pointer)
        return;
    m_pointer = point;
    controlsActivity();
}

void PlayerController::setSpeed(double speed)
{
    m_menu.setSpeed(speed);
}

void PlayerController::setSettingsMenuState(const QString &state)
{
    m_menu.setPage(state);
}

void PlayerController::toggleMenu(const QString &page)
{
    setSettingsMenuState(m_menu.page().isEmpty() ? page : QString());
}

void PlayerController::togglePlay()
{
    qCInfo(lcPlayer) << "playOrPause()";
    const bool failed = m_engine.failure() != PlaybackEngine::Failure::None;
    m_engine.togglePlay();
    // Trying again after a failure takes its message away at once.
    if (failed && m_engine.failure() == PlaybackEngine::Failure::None)
        m_store.setPlayerMessage(QString());
    controlsActivity();
}

void PlayerController::seekTo(const QJsonValue &seconds)
{
    m_engine.seekTo(seconds);
}

void PlayerController::seekBy(double seconds)
{
    seekTo(m_engine.position() + seconds);
}

void PlayerController::seekToFraction(double fraction)
{
    seekTo(m_engine.duration() * fraction);
}

void PlayerController::setVolumeFraction(double fraction)
{
    m_engine.setVolume(fraction * 100);
}

void PlayerController::toggleMute()
{
    m_engine.setVolume(m_engine.volume() == 0 ? unmutedVolume : 0);
}

void PlayerController::toggleFullscreen()
{
    qCInfo(lcPlayer) << "toggleFullScreen()";
    if (m_store.fullscreen()) {
        m_bridge.setFullscreen(false);
        m_store.setFullscreen(false);
        return;
    }
    m_bridge.unmaximize();
    m_bridge.setFullscreen(true);
    m_store.setFullscreen(true);
}

QString PlayerController::qualityBadge() const
{
    return vokarin::qualityBadge(m_selection.source());
}

QJsonValue PlayerController::next() const
{
    return nextEpisode(m_selection.episode(), m_selection.episodes(),
                       m_selection.translation()[kTitle].toString());
}

bool PlayerController::hasNextEpisode() const
{
    return next().isObject();
}

QString PlayerController::nextEpisodeText() const
{
    const QJsonValue episode = next();
    if (!episode.isObject())
        return QStringLiteral("Эта серия - последняя");
    return QString::number(numberOf(episode[kNumber])) + QStringLiteral(" серия");
}

QString PlayerController::message() const
{
    return m_store.playerMessage().toString();
}

void PlayerController::playNextEpisode()
{
    setNextOffered(false);
    if (const QJsonValue episode = next(); episode.isObject())
        m_selection.setEpisode(episode);
}

void PlayerController::onEnded()
{
    setNextOffered(m_engine.ended() && hasNextEpisode());
}

void PlayerController::cancelNextOffer()
{
    setNextOffered(false);
}

void PlayerController::pictureClicked()
{
    if (m_nextOffered)
        cancelNextOffer();
    else
        togglePlay();
}

void PlayerController::setNextOffered(bool offered)
{
    if (offered)
        m_nextOfferTimer.start();
    else
        m_nextOfferTimer.stop();
    if (m_nextOffered == offered)
        return;
    m_nextOffered = offered;
    Q_EMIT nextOfferedChanged();
}

QString PlayerController::timelineLabel(double fraction) const
{
    return vokarin::timelineLabel(fraction * m_engine.duration(), m_store.skips());
}

// Every time value the screen draws is derived here, and only a change that
// shows is signalled: a paused screen stays still, and while the controls
// are faded out only the loader follows the video (the controls catch up
// when they show again).
void PlayerController::updateTime()
{
    const double position = m_engine.position();
    const double duration = m_engine.duration();
    const bool buffering = m_engine.buffering();
    const auto update = [this](auto &field, auto value, void (PlayerController::*changed)()) {
        if (field == value)
            return;
        field = value;
        Q_EMIT(this->*changed)();
    };
    // After a failure nothing is on its way: the loader would turn for ever.
    update(m_loading,
           m_engine.failure() == PlaybackEngine::Failure::None &&
               (duration == 0 || std::isnan(duration) || std::isnan(position) || buffering),
           &PlayerController::loadingChanged);
    if (controlsOpacity() == 0)
        return;
    update(m_timeText, playerTimeText(position, duration, buffering), &PlayerController::timeTextChanged);
    update(m_paused, m_engine.paused(), &PlayerController::pausedChanged);
    update(m_centreButtons,
           duration != 0 && !std::isnan(duration) && position != 0 && !std::isnan(position) && !buffering,
           &PlayerController::centreButtonsChanged);
    update(m_playedFraction, share(position, duration), &PlayerController::playedFractionChanged);
    update(m_bufferedFraction, share(m_engine.bufferPosition(), duration),
           &PlayerController::bufferedFractionChanged);
    if (duration != m_rangesDuration)
        updateSkipRanges();
}

void PlayerController::updateSkipRanges()
{
    const double duration = m_engine.duration();
    m_rangesDuration = duration;
    QVariantList ranges;
    for (const QJsonValue &moment : m_store.skips().toArray()) {
        // Only a moment that could be skipped is drawn.
        const double from = numberOf(moment[QStringLiteral("from")]);
        if (!findSkipAt(from, QJsonArray{moment}).isObject())
            continue;
        ranges.append(
            QVariantMap{{QStringLiteral("from"), share(from, duration)},
                        {QStringLiteral("to"), share(numberOf(moment[QStringLiteral("to")]), duration)}});
    }
    if (ranges == m_skipRanges)
        return;
    m_skipRanges = ranges;
    Q_EMIT skipRangesChanged();
}

// --- Keys --------------------------------------------------------------------

void PlayerController::watchWindow(QQuickWindow *window)
{
    if (m_keyWindow == window)
        return;
    if (m_keyWindow)
        m_keyWindow->removeEventFilter(this);
    m_keyWindow = window;
    m_desktop.setWindow(window);
    if (window)
        window->installEventFilter(this);
}

// The window's own events, not the scene's: Qt Quick repeats the pointer's
// place to hover handlers with every drawn frame, which on a playing video is
// every frame, so only the window's mouse moves are movements.
bool PlayerController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_keyWindow)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::MouseMove) {
        pointerAt(static_cast<QMouseEvent *>(event)->scenePosition());
    } else if (event->type() == QEvent::KeyRelease) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // A held key repeats its release; a key is released once.
        if (!key->isAutoRepeat())
            return handleKey(key->key(), key->text());
    }
    return QObject::eventFilter(watched, event);
}

bool PlayerController::handleKey(int key, const QString &text)
{
    qCInfo(lcPlayer) << "key" << key << text;
    // An open menu has the keys first: Escape closes it before it leaves
    // full screen, arrows and Enter move and choose in it.
    if (!m_menu.page().isEmpty() && m_menu.handleKey(key)) {
        // Keys the menu takes are activity: it must not fade away under them.
        controlsActivity();
        return true;
    }
    // The offer of the next episode has Enter and Escape first.
    if (m_nextOffered && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)) {
        controlsActivity();
        if (key == Qt::Key_Escape)
            cancelNextOffer();
        else
            playNextEpisode();
        return true;
    }
    // Tab walks the focus through the controls: they show while it does.
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        controlsActivity();
        return false;
    }
    const PlayerKey action = playerKey(key, text);
    if (action == PlayerKey::None) {
        qCInfo(lcPlayer) << "Нажата клавиша" << key << text;
        return false;
    }
    controlsActivity();
    const double stored = m_preferences.volume();
    switch (action) {
    case PlayerKey::ToggleFullscreen:
        toggleFullscreen();
        break;
    case PlayerKey::LeaveFullscreen:
        if (m_store.fullscreen())
            toggleFullscreen();
        break;
    case PlayerKey::TogglePlay:
        togglePlay();
        break;
    case PlayerKey::Back:
        seekTo(std::max(m_engine.position() - seekStep, 0.0));
        break;
    case PlayerKey::Forward:
        seekTo(std::min(m_engine.position() + seekStep, m_engine.duration()));
        break;
    case PlayerKey::VolumeUp:
        m_engine.setVolume(stored + volumeStep);
        break;
    case PlayerKey::VolumeDown:
        m_engine.setVolume(stored - volumeStep);
        break;
    case PlayerKey::Mute:
        m_engine.setVolume(0);
        break;
    case PlayerKey::None:
        break;
    }
    return true;
}

} // namespace vokarin
