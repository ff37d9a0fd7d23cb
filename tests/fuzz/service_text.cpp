// The texts the pages make of service fields: card and anime page texts,
// the user row (presence line, level tag, avatar), the player's and the
// watch reports' texts. Input: any JSON; its members stand in for the records
// ("anime", "user", "episode", "translation", "save", "presence",
// "episodes", "blocks", "skips", "source", "time"), and the value itself for
// each of them when it has none.
#include "fuzzcheck.h"
#include "services/cache/cachejson.h"
#include "ui/pages/anime/animepagetext.h"
#include "ui/pages/animetext.h"
#include "ui/pages/player/playertext.h"
#include "ui/pages/player/watchtext.h"
#include "ui/pages/usertext.h"
#include "ui/store/format.h"

#include <QJsonDocument>

using namespace vokarin;

namespace {

QJsonValue member(const QJsonValue &value, const char *name)
{
    const QJsonValue m = value[QLatin1String(name)];
    return m.isUndefined() ? value : m;
}

void checkJsonObject(const QByteArray &text, const char *what)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    FUZZ_CHECK(error.error == QJsonParseError::NoError && document.isObject(), what);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const std::optional<QJsonValue> parsed = parseCacheJson(bytes);
    // Text that is not JSON still reaches the description cleaner.
    const QJsonValue input = parsed ? *parsed : QJsonValue(QString::fromUtf8(bytes));

    const QJsonValue anime = member(input, "anime");
    const QJsonValue user = member(input, "user");
    const QJsonValue episode = member(input, "episode");
    const QJsonValue translation = member(input, "translation");
    const QJsonValue save = member(input, "save");
    const QJsonValue time = member(input, "time");
    const double seconds = time.toDouble();

    // Cards and the anime page.
    const QJsonValue description =
        anime[QLatin1String("description")].isUndefined() ? anime : anime[QLatin1String("description")];
    const QString cleaned = cleanDescription(description);
    FUZZ_CHECK(!cleaned.contains(QLatin1Char(']')), "markup left in a description");
    FUZZ_CHECK(cleaned.size() <= description.toString().size(), "a cleaned description grew");
    (void)cardDescription(anime.toObject());
    (void)cardPicture(anime.toObject());
    (void)cardTags(anime.toObject());
    (void)AnimeText::title(anime);
    (void)AnimeText::pageProps(anime);
    (void)animeId(anime);
    const int width = int(std::abs(qint64(size * 97) % 4000));
    FUZZ_CHECK(AnimeText::firstCards(member(input, "animes").toArray(), width).size() <=
                   2 * columnsForWidth(width),
               "a block shows more than two rows");
    (void)AnimeText::blockAnimes(member(input, "blocks").toArray(), QStringLiteral("Популярное"));
    (void)watchLabel(save);
    (void)watchPageProps(anime, save);
    (void)episodePageProps(anime, episode);
    (void)relayedPoster(QStringLiteral("http://127.0.0.1:47613/relay/"), anime);
    (void)regionBanned(anime, member(input, "country"));
    (void)qualityTag(anime);
    (void)genresTag(anime);
    (void)yearTag(anime);
    (void)episodeRows(member(input, "episodes").toArray());

    // The user row.
    (void)presenceLine(member(input, "presence").toArray(), 1700000000,
                       user[QLatin1String("username")].toString());
    (void)presenceLine(member(input, "presence").toArray(), 1700000000);
    (void)levelTag(user);
    (void)UserText::pageProps(user);
    static const QUrl mediaBase(QStringLiteral("https://media.vokarin.net/"));
    const QUrl avatar = avatarUrl(mediaBase, user);
    if (!avatar.isEmpty()) {
        // The name is one segment under media/user/, whatever it holds.
        const QStringList segments = avatar.path(QUrl::FullyEncoded).split(QLatin1Char('/'));
        FUZZ_CHECK(avatar.isValid() && avatar.host() == mediaBase.host() && segments.size() == 5 &&
                       segments.at(1) == QLatin1String("media") && segments.at(2) == QLatin1String("user") &&
                       segments.at(4) == QLatin1String("60"),
                   "an avatar address outside the user's folder");
    }

    // The player and what it reports.
    (void)formatTime(time);
    (void)episodeTranslations(episode);
    (void)nextEpisode(episode, member(input, "episodes").toArray(),
                      translation[QLatin1String("title")].toString());
    (void)defaultEpisode(member(input, "episodes").toArray(), anime, save);
    (void)resumeTime(save, anime, episode);
    (void)playerTimeText(seconds, seconds * 2, false);
    (void)qualityBadge(member(input, "source"));
    (void)timelineLabel(seconds, member(input, "skips"));
    checkJsonObject(saveBody(anime, episode, translation, seconds, seconds), "a save body that is not JSON");
    checkJsonObject(watchMessage(anime, episode, translation, seconds), "a watch message that is not JSON");
    const QString details = watchingDetails(anime);
    FUZZ_CHECK(details.size() <= 8 + 64 + 5, "the presence details are longer than their limit");
    (void)watchingState(episode, translation);
    return 0;
}
