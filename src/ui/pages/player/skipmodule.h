#pragma once

#include "ui/pages/player/skipoffering.h"

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace vokarin {

class ApiClient;
class PlaybackEngine;
class Preferences;
class PlayerSelection;
class Store;

/// The skip buttons' logic: loads the episode's marked moments, offers them as
/// the video comes near, and carries out the user's habitual decision.
///
/// Its countdown's clock is this object's: it ends with the screen, so a
/// habitual decision never reaches a player that has closed.
class SkipModule : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the player screen")

    /// A moment is offered: the buttons show.
    Q_PROPERTY(bool offered READ offered NOTIFY offeredChanged)
    /// The decision the countdown carries out ("skip" or "no_skip"); empty
    /// while none runs.
    Q_PROPERTY(QString automaticDecision READ automaticDecision NOTIFY automaticDecisionChanged)
    /// What is left of the countdown, 1 at its start down to 0: the width of
    /// the fill on the button of the automatic decision.
    Q_PROPERTY(double countdownShare READ countdownShare NOTIFY countdownShareChanged)

public:
    /// The services and the engine outlive this object.
    SkipModule(Store &store, PlayerSelection &selection, Preferences &preferences, ApiClient &api,
               PlaybackEngine &engine, QObject *parent = nullptr);
    ~SkipModule() override;

    /// The screen has opened: reads the skip history, loads the moments now
    /// and on every change of anime, episode or translation, and offers them
    /// as the position moves.
    void start();

    [[nodiscard]] bool offered() const { return m_offered; }
    [[nodiscard]] QString automaticDecision() const { return m_automatic; }
    [[nodiscard]] double countdownShare() const { return m_share; }

    /// "Пропустить": to the end of the offered moment.
    Q_INVOKABLE void skip();
    /// "Смотреть заставку": the offered moment is watched and not offered again.
    Q_INVOKABLE void watch();

Q_SIGNALS:
    void offeredChanged();
    void automaticDecisionChanged();
    void countdownShareChanged();

private:
    static QCoro::Task<void> load(QPointer<SkipModule> self, QString path, QString translation,
                                  quint64 generation);
    void onChoiceChanged();
    void onTimeChanged();
    void onTick();
    /// Brings the properties, and the clock, in line with the offering.
    void publish();

    Store &m_store;
    PlayerSelection &m_selection;
    Preferences &m_preferences;
    ApiClient &m_api;
    PlaybackEngine &m_engine;
    std::unique_ptr<SkipOffering> m_offering;
    QTimer m_ticker;
    QString m_loadedFor;
    quint64 m_generation = 0;
    double m_position = 0;
    QJsonValue m_found;

    bool m_offered = false;
    QString m_automatic;
    double m_share = 1;
};

} // namespace vokarin
