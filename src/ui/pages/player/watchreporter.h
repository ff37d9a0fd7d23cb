#pragma once

#include <QJsonValue>
#include <QObject>
#include <QTimer>

#include <tuple>

namespace vokarin {

class ApiClient;
class EventsSocket;
class PlaybackEngine;
class PresenceUpdater;
class PlayerSelection;

/// Tells the service how far the user got (a save every `savePeriodMs` while
/// the player is open, paused or not), tells friends what the user watches (a
/// message on the events socket with each save), and sets the Discord
/// presence once an episode's sources are known. Nothing waits for an
/// answer, and failures change nothing.
class WatchReporter : public QObject {
    Q_OBJECT
public:
    /// The services and the engine outlive this object.
    WatchReporter(PlayerSelection &selection, ApiClient &api, EventsSocket &events, PresenceUpdater &presence,
                  PlaybackEngine &engine, int savePeriodMs, QObject *parent = nullptr);

    /// The screen has opened: the period starts now and again on every change
    /// of anime, episode or translation.
    void start();
    /// The sources of the current episode have been resolved.
    void sourcesResolved();

private:
    using Watched = std::tuple<double, double, QString>;
    [[nodiscard]] Watched watched() const;
    void onChoice();
    void save();

    PlayerSelection &m_selection;
    ApiClient &m_api;
    EventsSocket &m_events;
    PresenceUpdater &m_presence;
    PlaybackEngine &m_engine;
    QTimer m_timer;
    Watched m_watched;
};

} // namespace vokarin
