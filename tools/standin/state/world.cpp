#include "world.h"

#include "data/rng.h"
#include "http/message.h"
#include "vokarin/config.h"

#include <QDateTime>

#include <algorithm>

namespace standin {

World::World(const QString &secondarySourceName, const QString &baseUrl, const QString &tlsBaseUrl)
    : catalogue(secondarySourceName)
    , urls{baseUrl}
    , tlsBase(tlsBaseUrl)
{
    reset();
}

void World::reset()
{
    people = People();
    tokens.clear();
    saves.clear();
    presence.clear();
    simulatePresence = true;
    uploads.clear();
    avatars.clear();
    banners.clear();
    reports = QJsonArray();
    mail.clear();
    pendingCodes.clear();
    country = defaultCountry;
    city = country == QLatin1String("RU") ? QStringLiteral("Москва") : QStringLiteral("Хельсинки");
    ipOverride.reset();
    // The fallback is filled in once, on the first reset that finds the default empty. A value set
    // before a later reset is kept and offered again.
    if (defaultUpdateVersion.isEmpty())
        defaultUpdateVersion = QString::fromLatin1(vokarin::config::appVersion);
    update = UpdateOffer{defaultUpdateVersion, QStringLiteral("Стенд: выпуск для проверки обновления."),
                         QStringLiteral("2025-06-01T12:00:00Z"), false, false};
    // Must come before seed(), which dates its saves and presence records back from this moment.
    startedAtMs = QDateTime::currentMSecsSinceEpoch();
    // Restarting the counter gives the seeded saves the ids 1 to 18 after every reset.
    m_nextSaveId = 1;
    seed();
}

void World::seed()
{
    // The demo account's history: 18 anime, newest first, positions inside
    // the two minutes of the generated media.
    Rng rng = Rng::of({40});
    // Shuffled indexes start at 27, so entries 1 to 26 do not appear in the history. With index 0
    // put in front, eighteen rounds need a catalogue of at least 44 entries.
    QList<int> order;
    for (int i = 27; i < int(catalogue.all().size()); ++i)
        order << i;
    rng.shuffle(order);
    order.prepend(0); // the showcase anime was watched last
    for (int k = 0; k < 18; ++k) {
        const Anime &a = catalogue.all()[size_t(order[k])];
        // The episode and, further down, the position are drawn from the same generator that
        // shuffled the order. An extra draw in between would shift every value after it.
        const int number = rng.range(1, a.episodeCount);
        const QList<int> ts = catalogue.episodeTranslations(a, number);
        SaveRecord s;
        s.id = nextSaveId();
        s.username = People::demoUsername;
        s.animeId = a.id;
        s.number = number;
        if (!ts.isEmpty())
            s.translation = catalogue.translations()[ts.first()].title;
        s.time = rng.range(10, 110);
        s.duration = 120;
        // Each entry is an hour older than the one before: k = 0 lies one hour before the reset, k
        // = 17 eighteen hours.
        s.updatedAtMs = startedAtMs - qint64(k + 1) * 3600 * 1000;
        saves.append(s);
    }
    // Friends seen a while ago (their line reads "онлайн").
    const qint64 now = startedAtMs / 1000;
    // Here ago is in seconds, like the record's updatedAt, while saves use milliseconds. The title
    // must have at least one translation, because the first one is read without a check.
    auto old = [&](const QString &user, int animeIndex, int episode, int ago, const char *agent) {
        const Anime &a = catalogue.all()[size_t(animeIndex)];
        presence.append(
            PresenceRecord{user, QString::fromLatin1(agent), a.id, a.russian.value_or(QStringLiteral("???")),
                           episode, catalogue.translations()[a.translations.first()].title, 300, now - ago});
    };
    old(QStringLiteral("neko-chan"), 40, 3, 3600, "Desktop App");
    old(QStringLiteral("ren_tanaka"), 41, 1, 86400, "Web");
    old(QStringLiteral("kaito"), 42, 2, 7200, "Desktop App");
}

TokenStore::Check World::auth(const Request &request) const
{
    return tokens.checkAccess(request.bearerToken());
}

QString World::mailCode(const QString &username)
{
    quint64 hash = 1469598103934665603ULL; // FNV-1a: the same code on every run and machine
    for (QChar c : username)
        hash = (hash ^ c.unicode()) * 1099511628211ULL;
    // The name's hash is part of the seed, so a user gets the same code each time and nothing has
    // to be stored to repeat it. The range keeps the number at six digits.
    Rng rng = Rng::of({20, hash});
    return QStringLiteral("L%1R").arg(rng.range(100000, 999999));
}

// Removes the first occurrence of each of the four letters, wherever it stands: "L482913R" becomes
// "482913", and plain digits come back unchanged.
QString World::strippedCode(const QString &mailed)
{
    QString code = mailed;
    for (QChar c : {QChar('L'), QChar('l'), QChar('R'), QChar('r')}) {
        const qsizetype i = code.indexOf(c);
        if (i >= 0)
            code.remove(i, 1);
    }
    return code;
}

QJsonObject World::saveJson(const SaveRecord &s) const
{
    // This bare pair is what remains when the anime is not in the catalogue or the number lies
    // outside 1 to episodeCount. Otherwise the full episode replaces it.
    QJsonObject episode{{"anime_id", s.animeId}, {"number", s.number}};
    if (const Anime *a = catalogue.find(s.animeId); a && s.number >= 1 && s.number <= a->episodeCount)
        episode = catalogue.episodeJson(*a, s.number, urls);
    // toUTC() writes "Z" on every Qt version; the Qt::UTC overload is deprecated from 6.8 on.
    QJsonObject json{
        {"id", s.id},
        {"anime_id", s.animeId},
        {"episode", episode},
        {"time", s.time},
        {"duration", s.duration},
        {"updated_at", QDateTime::fromMSecsSinceEpoch(s.updatedAtMs).toUTC().toString(Qt::ISODateWithMs)}};
    if (s.translation)
        json["translation"] = *s.translation;
    return json;
}

// An animeId of 0 selects every title. The pointers lead into saves, so they must not be used
// after that list has been changed.
QList<const SaveRecord *> World::savesOf(const QString &username, int animeId) const
{
    QList<const SaveRecord *> list;
    for (const auto &s : saves) {
        if (s.username == username && (animeId == 0 || s.animeId == animeId))
            list << &s;
    }
    // Newest first. The stable sort leaves saves with equal times in the order they were stored.
    std::stable_sort(list.begin(), list.end(), [](const SaveRecord *x, const SaveRecord *y) {
        return x->updatedAtMs > y->updatedAtMs;
    });
    return list;
}

QJsonObject World::presenceJson(const PresenceRecord &r)
{
    QJsonObject json{{"username", r.username},   {"anime_id", r.animeId}, {"anime_title", r.animeTitle},
                     {"episode", r.episode},     {"time", r.time},        {"agent", r.agent},
                     {"updated_at", r.updatedAt}};
    if (r.translation)
        json["translation"] = *r.translation;
    return json;
}

QJsonArray World::presenceOf(const QStringList &usernames) const
{
    QJsonArray list;
    // Stored records come first and the simulated ones are appended without a duplicate check, so
    // one user can appear twice in the answer.
    for (const auto &r : presence) {
        if (usernames.contains(r.username))
            list.append(presenceJson(r));
    }
    if (!simulatePresence)
        return list;
    // Three friends are always watching something: records a few seconds old
    // whose position moves on with the clock.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 elapsed = now - startedAtMs / 1000;
    const QStringList watchers{QStringLiteral("sakura_hana"), QStringLiteral("mizuki"),
                               QStringLiteral("kaito")};
    for (int i = 0; i < watchers.size(); ++i) {
        if (!usernames.contains(watchers[i]))
            continue;
        // Takes the entries 1, 31 and 61, so the catalogue needs at least 62.
        const Anime &a = catalogue.all()[size_t(1 + i * 30)];
        // A new episode begins every 1400 seconds and the count wraps after the last. With elapsed
        // = 3000, i = 1 and 12 episodes this gives 1 + (2 + 1) % 12 = 4, and the position below is
        // (3000 + 317) % 1400 = 517.
        const int episode = 1 + int((elapsed / 1400 + i) % a.episodeCount);
        PresenceRecord r{watchers[i],
                         QStringLiteral("Desktop App"),
                         a.id,
                         a.russian.value_or(QStringLiteral("???")),
                         episode,
                         catalogue.translations()[a.translations.first()].title,
                         int((elapsed + i * 317) % 1400),
                         now - 3 - i};
        list.append(presenceJson(r));
    }
    return list;
}

} // namespace standin
