#pragma once

#include "ui/pages/player/playerdesktop.h"
#include "ui/pages/player/playermenu.h"
#include "ui/pages/player/playerselection.h"
#include "ui/pages/player/skipmodule.h"
#include "ui/pages/player/watchreporter.h"
#include "ui/playback/playbackengine.h"

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QVariantList>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

class QNetworkAccessManager;
class QQuickWindow;

namespace vokarin {

class AnimeRepository;
class ApiClient;
class EventsSocket;
class HostBridge;
class Preferences;
class PresenceUpdater;
class SourceResolver;
class Store;

/// The player screen: picks the episode and translation, has the sources
/// resolved and played whenever either changes, resumes a saved position,
/// and runs the controls (their fade, the timeline, volume, speed, keys,
/// full screen, the next episode). Lives as long as one showing of the
/// screen; its engine, its parts (skip buttons, settings menu, watch
/// reports), timers and key listening end with it. Answers for an episode or
/// translation the screen has moved away from are dropped.
class PlayerController : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE(<QQuickWindow>)
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application's controllers")

    Q_PROPERTY(vokarin::PlaybackEngine *engine READ engine CONSTANT)
    Q_PROPERTY(vokarin::SkipModule *skips READ skips CONSTANT)
    Q_PROPERTY(vokarin::PlayerMenu *menu READ menu CONSTANT)
    /// The controls' opacity, 0..1: 1 while the viewer acts or the video is
    /// paused, falling to 0 over `fadeOutMs` once `fadeDelayMs` passed
    /// without activity.
    Q_PROPERTY(double controlsOpacity READ controlsOpacity NOTIFY controlsOpacityChanged)
    /// The controls have faded out: the pointer is hidden over the screen.
    Q_PROPERTY(bool pointerHidden READ pointerHidden NOTIFY pointerHiddenChanged)
    Q_PROPERTY(double speed READ speed WRITE setSpeed NOTIFY speedChanged)
    /// The open page of the settings menu; empty while it is closed.
    Q_PROPERTY(QString settingsMenuState READ settingsMenuState WRITE setSettingsMenuState NOTIFY
                   settingsMenuStateChanged)
    Q_PROPERTY(QString timeText READ timeText NOTIFY timeTextChanged)
    /// The play button's state: the engine's shown paused flag.
    Q_PROPERTY(bool paused READ paused NOTIFY pausedChanged)
    /// The loader in the middle: no duration yet, or buffering.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    /// The back, play and forward buttons in the middle.
    Q_PROPERTY(bool centreButtons READ centreButtons NOTIFY centreButtonsChanged)
    Q_PROPERTY(double playedFraction READ playedFraction NOTIFY playedFractionChanged)
    Q_PROPERTY(double bufferedFraction READ bufferedFraction NOTIFY bufferedFractionChanged)
    /// The skippable moments as shares of the timeline: [{from, to}].
    Q_PROPERTY(QVariantList skipRanges READ skipRanges NOTIFY skipRangesChanged)
    Q_PROPERTY(QString qualityBadge READ qualityBadge NOTIFY qualityBadgeChanged)
    Q_PROPERTY(bool hasNextEpisode READ hasNextEpisode NOTIFY nextEpisodeChanged)
    /// "{number} серия", or "Эта серия - последняя".
    Q_PROPERTY(QString nextEpisodeText READ nextEpisodeText NOTIFY nextEpisodeChanged)
    /// The player's notice; empty when there is none.
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    /// At the end of an episode with a next one: the next is offered over
    /// the last picture and starts by itself `nextOfferMs` later.
    Q_PROPERTY(bool nextOffered READ nextOffered NOTIFY nextOfferedChanged)
    Q_PROPERTY(int nextOfferDuration READ nextOfferDuration CONSTANT)

public:
    /// While playing, the controls stay fully shown this long after the last
    /// activity, then fade out over `fadeOutMs`.
    static constexpr int fadeDelayMs = 2250;
    static constexpr int fadeOutMs = 250;
    static constexpr int messageShownMs = 10000;
    static constexpr int nextOfferMs = 5000;
    static constexpr double seekStep = 10;
    static constexpr double volumeStep = 5;
    static constexpr double unmutedVolume = 75;

    static inline const QString loadingMessage = QStringLiteral("Загрузка...");
    static inline const QString missingSourceMessage =
        QStringLiteral("Видеоматериал не найден. Попробуйте сменить серию или озвучку.");
    static inline const QString signedInOnlyMessage =
        QStringLiteral("Видеоматериал доступен только для зарегистрированных пользователей.");
    static inline const QString networkErrorMessage = QStringLiteral("Произошла ошибка сети.");
    static inline const QString loadErrorMessage = QStringLiteral("Произошла ошибка загрузки.");

    /// What the viewer is told of a failure of `kind`; empty for none.
    [[nodiscard]] static QString failureMessage(PlaybackEngine::Failure kind);

    struct Services {
        Store &store;
        Preferences &preferences;
        QNetworkAccessManager &network;
        ApiClient &api;
        AnimeRepository &animes;
        SourceResolver &sources;
        EventsSocket &events;
        PresenceUpdater &presence;
        HostBridge &bridge;
    };

    /// The services outlive this object and what it starts. The position is
    /// saved every `savePeriodMs`.
    PlayerController(Services services, QString secondarySourceName, int savePeriodMs,
                     QObject *parent = nullptr);
    ~PlayerController() override;

    [[nodiscard]] PlaybackEngine *engine() { return &m_engine; }
    /// What this showing plays; a choice made here is what the screen plays.
    [[nodiscard]] PlayerSelection *selection() { return &m_selection; }
    [[nodiscard]] SkipModule *skips() { return &m_skips; }
    [[nodiscard]] PlayerMenu *menu() { return &m_menu; }
    [[nodiscard]] double controlsOpacity() const { return m_controlsOpacity; }
    [[nodiscard]] bool pointerHidden() const { return m_controlsOpacity <= 0; }
    [[nodiscard]] double speed() const { return m_menu.speed(); }
    void setSpeed(double speed);
    [[nodiscard]] QString settingsMenuState() const { return m_menu.page(); }
    void setSettingsMenuState(const QString &state);
    [[nodiscard]] QString timeText() const { return m_timeText; }
    [[nodiscard]] bool paused() const { return m_paused; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool centreButtons() const { return m_centreButtons; }
    [[nodiscard]] double playedFraction() const { return m_playedFraction; }
    [[nodiscard]] double bufferedFraction() const { return m_bufferedFraction; }
    [[nodiscard]] QVariantList skipRanges() const { return m_skipRanges; }
    [[nodiscard]] QString qualityBadge() const;
    [[nodiscard]] bool hasNextEpisode() const;
    [[nodiscard]] QString nextEpisodeText() const;
    [[nodiscard]] QString message() const;
    [[nodiscard]] bool nextOffered() const { return m_nextOffered; }
    [[nodiscard]] static int nextOfferDuration() { return nextOfferMs; }

    /// Called once the screen is shown: the episode list, then the first
    /// resolution as soon as anime, episode and translation are known.
    Q_INVOKABLE void show();
    /// Key releases and pointer movements over `window` drive the screen
    /// from now on.
    Q_INVOKABLE void watchWindow(QQuickWindow *window);

    Q_INVOKABLE void togglePlay();
    Q_INVOKABLE void seekTo(const QJsonValue &seconds);
    /// Seeks `seconds` away from the position.
    Q_INVOKABLE void seekBy(double seconds);
    /// A click on the timeline at `fraction` of its width.
    Q_INVOKABLE void seekToFraction(double fraction);
    /// A click on the volume slider at `fraction` of its width.
    Q_INVOKABLE void setVolumeFraction(double fraction);
    /// The volume button: 75 when muted, else mute.
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void toggleFullscreen();
    /// Opens the settings menu at `page` when it is closed, closes it otherwise.
    Q_INVOKABLE void toggleMenu(const QString &page);
    /// Plays the next episode when there is one.
    Q_INVOKABLE void playNextEpisode();
    /// The next episode is no longer offered; this one stays at its end.
    Q_INVOKABLE void cancelNextOffer();
    /// A click on the picture: it plays or pauses, or, while the next episode
    /// is offered, only sets the offer aside.
    Q_INVOKABLE void pictureClicked();
    /// The pointer is at `point` over the screen: when it moved, the controls
    /// show again.
    void pointerAt(const QPointF &point);
    /// The timeline's label at `fraction` of its width.
    Q_INVOKABLE QString timelineLabel(double fraction) const;

Q_SIGNALS:
    void controlsOpacityChanged();
    void pointerHiddenChanged();
    void speedChanged();
    void settingsMenuStateChanged();
    void timeTextChanged();
    void pausedChanged();
    void loadingChanged();
    void centreButtonsChanged();
    void playedFractionChanged();
    void bufferedFractionChanged();
    void skipRangesChanged();
    void qualityBadgeChanged();
    void nextEpisodeChanged();
    void messageChanged();
    void nextOfferedChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static QCoro::Task<void> loadEpisodes(QPointer<PlayerController> self, QJsonValue anime);
    static QCoro::Task<void> resolve(QPointer<PlayerController> self, QJsonValue anime, QJsonValue episode,
                                     QJsonValue translation, quint64 generation);
    void chooseDefaults(const QJsonArray &episodes);
    /// The episode after the current one in the current translation; null when none.
    [[nodiscard]] QJsonValue next() const;
    void onSelectionChanged(PlayerSelection::Parts parts);
    void onEpisodeOrTranslation();
    void onResolved(const QJsonArray &sources, const QJsonValue &anime, const QJsonValue &episode);
    void playCurrentQuality();
    void onPlayerMessage();
    void onEnded();
    void setNextOffered(bool offered);
    /// The viewer acted: the controls show at once and fade again
    /// `fadeDelayMs` later, if playing.
    void controlsActivity();
    void onPlayingChanged();
    void setControlsOpacity(double opacity);
    void updateTime();
    void updateSkipRanges();
    bool handleKey(int key, const QString &text);

    Store &m_store;
    Preferences &m_preferences;
    AnimeRepository &m_animes;
    SourceResolver &m_sources;
    HostBridge &m_bridge;
    const QString m_secondarySourceName;
    PlayerSelection m_selection;
    PlaybackEngine m_engine;
    SkipModule m_skips;
    PlayerMenu m_menu;
    WatchReporter m_reporter;
    // A QWindow, not a QQuickWindow: the filter still sees the window's last
    // events while ~QWindow runs, when it is no longer a QQuickWindow.
    QPointer<QWindow> m_keyWindow;
    bool m_shown = false;
    quint64 m_resolution = 0;

    // Armed by the first source played; while playing, restarted by every
    // activity. Nothing ticks while the controls are shown and still, faded
    // out, or paused.
    QTimer m_fadeDelay;
    QVariantAnimation m_fadeOut;
    bool m_fadeArmed = false;
    bool m_playing = false;
    QTimer m_nextOfferTimer;
    bool m_nextOffered = false;
    double m_controlsOpacity = 1;
    QPointF m_pointer{-1, -1};

    QString m_timeText;
    bool m_paused = true;
    bool m_loading = false;
    bool m_centreButtons = false;
    double m_playedFraction = 0;
    double m_bufferedFraction = 0;
    double m_rangesDuration = -1;
    QVariantList m_skipRanges;
    // Last: made from the selection, the engine and the menu.
    PlayerDesktop m_desktop;
};

} // namespace vokarin
