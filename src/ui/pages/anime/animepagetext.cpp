/*
 * Builds the texts and page parameters of the anime page from the service's JSON records. The
 * functions share no state and work on what they are passed. A missing key reads as an undefined
 * value, which then turns into empty text, an empty array or false, so the lookups are chained
 * without checks. watchPageProps() and episodePageProps() give the same shape, `id` beside
 * `watch_save`, so a resumed save and a chosen episode can be read in one way.
 */
#include "ui/pages/anime/animepagetext.h"

#include "ui/pages/animetext.h"
#include "ui/store/format.h"

#include <QJsonArray>
#include <QStringList>

namespace vokarin {

QString watchLabel(const QJsonValue &save)
{
    if (!save.isObject())
        return QStringLiteral("Смотреть");
    const QJsonValue number = save[QStringLiteral("episode")][QStringLiteral("number")];
    // Fifteen significant digits print 5 as "5" and 12.5 as "12.5", without padding zeros. A
    // number sent as text is kept as written.
    const QString episode =
        number.isDouble() ? QString::number(number.toDouble(), 'g', 15) : number.toString();
    return episode + QStringLiteral(" эп. (") + formatTime(save[QStringLiteral("time")]) + QLatin1Char(')');
}

QJsonObject watchPageProps(const QJsonValue &anime, const QJsonValue &save)
{
    QJsonObject props;
    props.insert(QStringLiteral("id"), animeId(anime));
    if (save.isObject()) {
        const QJsonValue episode = save[QStringLiteral("episode")];
        QJsonObject resume;
        // The id comes from the saved episode, not from `anime`. Inserting an undefined value
        // leaves the key out, so a save without a time gives no `time` here.
        resume.insert(QStringLiteral("animeId"), episode[QStringLiteral("anime_id")]);
        resume.insert(QStringLiteral("episode"), episode[QStringLiteral("number")]);
        resume.insert(QStringLiteral("time"), save[QStringLiteral("time")]);
        props.insert(QStringLiteral("watch_save"), resume);
    }
    return props;
}

QJsonObject episodePageProps(const QJsonValue &anime, const QJsonValue &episode)
{
    QJsonObject resume;
    // The id is copied as received, while `id` below goes through animeId(): a text "12" stays
    // text here and becomes the number 12 there.
    resume.insert(QStringLiteral("animeId"), anime[QStringLiteral("id")]);
    resume.insert(QStringLiteral("episode"), episode[QStringLiteral("number")]);
    resume.insert(QStringLiteral("time"), 0);
    QJsonObject props;
    props.insert(QStringLiteral("id"), animeId(anime));
    props.insert(QStringLiteral("watch_save"), resume);
    return props;
}

QString relayedPoster(const QString &relayUrl, const QJsonValue &anime)
{
    const QJsonValue poster = anime[QStringLiteral("poster")];
    if (!poster.isString() || poster.toString().isEmpty())
        return {};
    QString address = poster.toString();
    const qsizetype at = address.indexOf(QStringLiteral("https://"));
    if (at >= 0)
        address.remove(at, 8);
    return relayUrl + address;
}

bool regionBanned(const QJsonValue &anime, const QJsonValue &country)
{
    static const QStringList restricted{QStringLiteral("AZ"), QStringLiteral("AM"), QStringLiteral("BY"),
                                        QStringLiteral("KZ"), QStringLiteral("KG"), QStringLiteral("MD"),
                                        QStringLiteral("RU"), QStringLiteral("UA"), QStringLiteral("TJ"),
                                        QStringLiteral("UZ")};
    if (!anime[QStringLiteral("banned")].toBool() || !country.isString())
        return false;
    return restricted.contains(country.toString().toUpper());
}

QString qualityTag(const QJsonValue &anime)
{
    return anime[QStringLiteral("uhd")].toBool() ? QStringLiteral("4K") : QStringLiteral("HD");
}

QString genresTag(const QJsonValue &anime)
{
    QStringList names;
    for (const QJsonValue &g : anime[QStringLiteral("genres")].toArray()) {
        // A genre without a name still takes one of the two places, as empty text.
        if (names.size() == 2)
            break;
        names << g[QStringLiteral("name")].toString();
    }
    return names.join(QLatin1Char('/'));
}

QString yearTag(const QJsonValue &anime)
{
    const QString season = anime[QStringLiteral("season")].toString();
    const qsizetype first = season.indexOf(QLatin1Char('_'));
    if (first < 0)
        return {};
    const qsizetype next = season.indexOf(QLatin1Char('_'), first + 1);
    // "winter_2023" has no second underscore, so -1 takes the rest, "2023". In "a_2023_b" the
    // underscores are at 1 and 6, which gives a length of 4.
    return season.mid(first + 1, next < 0 ? -1 : next - first - 1);
}

QJsonArray episodeRows(const QJsonArray &episodes)
{
    QJsonArray rows;
    int position = 0;
    for (const QJsonValue &e : episodes) {
        const QJsonValue number = e[QStringLiteral("number")];
        const QString numberText =
            number.isDouble() ? QString::number(number.toDouble(), 'g', 15) : number.toString();
        const QJsonValue translations = e[QStringLiteral("translations")];
        const QString count =
            translations.isArray() ? QString::number(translations.toArray().size()) : QString();
        rows.append(QJsonObject{{QStringLiteral("position"), ++position},
                                {QStringLiteral("title"), numberText + QStringLiteral(" эпизод")},
                                {QStringLiteral("detail"), count + QStringLiteral(" озвучек")}});
    }
    return rows;
}

} // namespace vokarin
