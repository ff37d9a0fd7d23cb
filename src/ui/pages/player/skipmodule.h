#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace vokarin {

class ApiClient;
class PlaybackEngine;
class Preferences;
class Store;

/// The skip buttons' logic: loads the episode's marked moments, offers them as
/// the video comes near, and carries out the user's habitual decision.
class SkipModule : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the player screen")

public:
    /// The services and the engine outlive this object.
    SkipModule(Store &store, Preferences &preferences, ApiClient &api, PlaybackEngine &engine,
               QObject *parent = nullptr);

    /// The screen has opened: loads the moments now and on every change of
    /// anime, episode or translation.
    void start();

private:
    Store &m_store;
    Preferences &m_preferences;
    ApiClient &m_api;
    PlaybackEngine &m_engine;
};

} // namespace vokarin
