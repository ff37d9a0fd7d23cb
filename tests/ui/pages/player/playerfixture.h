#pragma once

// What the player's screen tests share: the stand-in serving its generated
// media, and the player opened straight on one episode in one translation.

#include "standinprocess.h"
#include "ui/store/page.h"
#include "ui/store/store.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

namespace playertest {

/// Starts `standin` with 40 s of generated media (made on the first run of a
/// build tree; every video waits for it). An error text; empty on success.
[[nodiscard]] inline QString startWithMedia(standintest::Standin &standin)
{
    const QString media = QStringLiteral(PLAYER_MEDIA_DIR);
    QDir().mkpath(media);
    if (!standin.start(
            {QStringLiteral("--media"), media, QStringLiteral("--media-duration"), QStringLiteral("40")}))
        return standin.output();
    if (!QTest::qWaitFor([&media] { return QFile::exists(media + QStringLiteral("/complete")); }, 300000))
        return QStringLiteral("the media was not generated");
    return {};
}

inline QJsonArray episodesOf(standintest::Standin &standin, double anime)
{
    return standin.get(QStringLiteral("/api/episodes/anime/%1").arg(anime)).array();
}

inline QJsonObject animeRecord(standintest::Standin &standin, double anime)
{
    return standin.get(QStringLiteral("/api/anime/ids?ids=%1").arg(anime)).array().first().toObject();
}

/// The translation of `episode` titled `title`; empty when it has none.
inline QJsonObject translationTitled(const QJsonValue &episode, const QString &title)
{
    for (const QJsonValue &item : episode[QStringLiteral("translations")].toArray())
        if (item[QStringLiteral("translation")][QStringLiteral("title")].toString() == title)
            return item[QStringLiteral("translation")].toObject();
    return {};
}

/// Leaves the store as the episode and translation panels do (the anime,
/// `episodes` or the stand-in's list, episode `number` in the translation
/// titled `translation`) and goes to the player. An error text; empty on
/// success.
[[nodiscard]] inline QString openPlayer(standintest::Standin &standin, vokarin::Store &store, double anime,
                                        int number, const QString &translation, QJsonArray episodes = {})
{
    if (episodes.isEmpty())
        episodes = episodesOf(standin, anime);
    QJsonValue episode;
    for (const QJsonValue &e : std::as_const(episodes))
        if (e[QStringLiteral("number")].toInt() == number)
            episode = e;
    if (!episode.isObject())
        return QStringLiteral("anime %1 has no episode %2").arg(anime).arg(number);
    const QJsonObject chosen = translationTitled(episode, translation);
    if (chosen.isEmpty())
        return QStringLiteral("episode %1 has no translation %2").arg(number).arg(translation);
    store.setCurrentAnime(animeRecord(standin, anime));
    store.setCurrentEpisodes(episodes);
    store.setCurrentEpisode(episode);
    store.setCurrentTranslation(chosen);
    store.navigate(vokarin::page::Player, QJsonObject{{QStringLiteral("id"), anime}});
    return {};
}

} // namespace playertest
