#pragma once

#include <QFlags>
#include <QJsonArray>
#include <QJsonValue>
#include <QObject>

namespace vokarin {

class Store;

/// What one showing of the player screen plays: the anime, its episode list,
/// the episode and translation chosen, the sources resolved for them and the
/// source playing. The screen's parts follow its one change signal. Each
/// change is written to the store for the pages that show it after the
/// player; nothing is read back from there but the choice the screen opens
/// with and the anime, which the anime pages set.
class PlayerSelection : public QObject {
    Q_OBJECT

public:
    enum Part {
        Anime = 0x1,
        Episodes = 0x2,
        Episode = 0x4,
        Translation = 0x8,
        Sources = 0x10,
        Source = 0x20,
    };
    Q_DECLARE_FLAGS(Parts, Part)
    Q_FLAG(Parts)

    /// Starts with what the store holds (`takeFromStore`). `store` outlives
    /// this object.
    explicit PlayerSelection(Store &store, QObject *parent = nullptr);

    /// The anime the screen opens for, and the episode list, episode and
    /// translation the store holds with it. The sources are resolved anew.
    void takeFromStore();

    [[nodiscard]] QJsonValue anime() const { return m_anime; }
    [[nodiscard]] QJsonArray episodes() const { return m_episodes; }
    [[nodiscard]] QJsonValue episode() const { return m_episode; }
    [[nodiscard]] QJsonValue translation() const { return m_translation; }
    [[nodiscard]] QJsonArray sources() const { return m_sources; }
    [[nodiscard]] QJsonValue source() const { return m_source; }

    void setEpisodes(const QJsonArray &episodes);
    /// Episode and translation as one choice: one change for both.
    void choose(const QJsonValue &episode, const QJsonValue &translation);
    void setEpisode(const QJsonValue &episode);
    void setTranslation(const QJsonValue &translation);
    void setSources(const QJsonArray &sources);
    void setSource(const QJsonValue &source);

Q_SIGNALS:
    void changed(vokarin::PlayerSelection::Parts parts);

private:
    Store &m_store;
    QJsonValue m_anime;
    QJsonArray m_episodes;
    QJsonValue m_episode;
    QJsonValue m_translation;
    QJsonArray m_sources;
    QJsonValue m_source;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(PlayerSelection::Parts)

} // namespace vokarin
