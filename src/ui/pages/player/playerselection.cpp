/*
 * Holds this showing's choices as its own copies and mirrors them into the store. Each setter
 * writes the store first, then compares with its copy, and only on a difference updates the copy
 * and emits `changed`, so a listener already reads the new value here. The anime runs the other
 * way, from the store's signal into the copy.
 */
#include "ui/pages/player/playerselection.h"

#include "ui/store/store.h"

namespace vokarin {

PlayerSelection::PlayerSelection(Store &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    // Nothing can be connected to this object yet, so the signal emitted by this call reaches
    // nobody; the opening values have to be read through the getters.
    takeFromStore();
    // The anime is the one thing other pages set while the screen lives.
    connect(&store, &Store::currentAnimeChanged, this, [this] {
        if (m_store.currentAnime() == m_anime)
            return;
        m_anime = m_store.currentAnime();
        Q_EMIT changed(Anime);
    });
}

void PlayerSelection::takeFromStore()
{
    m_anime = m_store.currentAnime();
    m_episodes = m_store.currentEpisodes().toArray();
    m_episode = m_store.currentEpisode();
    m_translation = m_store.currentTranslation();
    Q_EMIT changed(Anime | Episodes | Episode | Translation);
}

// The store is written also when nothing changed here: it may still hold
// what an earlier showing left in it.

void PlayerSelection::setEpisodes(const QJsonArray &episodes)
{
    m_store.setCurrentEpisodes(episodes);
    if (episodes == m_episodes)
        return;
    m_episodes = episodes;
    Q_EMIT changed(Episodes);
}

void PlayerSelection::choose(const QJsonValue &episode, const QJsonValue &translation)
{
    m_store.setCurrentEpisode(episode);
    m_store.setCurrentTranslation(translation);
    Parts parts;
    if (episode != m_episode) {
        m_episode = episode;
        parts |= Episode;
    }
    if (translation != m_translation) {
        m_translation = translation;
        parts |= Translation;
    }
    // Both members are set before the one signal, so a listener never sees the new episode beside
    // the old translation. The same episode with another translation reports Translation alone;
    // the same pair reports nothing.
    if (parts)
        Q_EMIT changed(parts);
}

void PlayerSelection::setEpisode(const QJsonValue &episode)
{
    choose(episode, m_translation);
}

void PlayerSelection::setTranslation(const QJsonValue &translation)
{
    choose(m_episode, translation);
}

void PlayerSelection::setSources(const QJsonArray &sources)
{
    m_store.setCurrentQualities(sources);
    if (sources == m_sources)
        return;
    m_sources = sources;
    Q_EMIT changed(Sources);
}

void PlayerSelection::setSource(const QJsonValue &source)
{
    m_store.setCurrentQuality(source);
    if (source == m_source)
        return;
    m_source = source;
    Q_EMIT changed(Source);
}

} // namespace vokarin
