/*
 * Builds a repeatable in-memory set of 150 invented anime and answers lookups, searches and media
 * requests about them as JSON. The constructor fills the translation table, generates random
 * entries, overwrites the first ones with hand-made cases and last maps ids to positions; the
 * other Catalogue methods are const and read that state. Randomness comes from generators seeded
 * with fixed keys, so details worked out on request, such as upload dates or skip times, agree
 * between calls. episodeTranslations() decides which translations an episode has, and episode
 * lists, uploads, provider answers and skips all go through it.
 */
#include "catalogue.h"

#include "rng.h"
#include "words.h"

#include <QSet>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace standin {

namespace {

// Translation indices (see Catalogue::Catalogue).
enum : int {
    // The order must match the list filled in the constructor, because these values index
    // m_translations directly. They also enter seeds and JSON ids, so moving an entry changes
    // generated data as well as names.
    tSecondary = 0,
    tStudioBand,
    tDub,
    tAniDub,
    tNorth,
    tMoon,
    tNight,
    tNeko,
    tSakuraSub,
    tKitsuneSub,
    tHedgehogSub,
    tSecondaryUpper,
};

// script() writes to entries 0 to 26 without a bounds check, so this must not drop below 27.
constexpr int animeCount = 150;
// Ids run 4000, 4007, 4014 and so on up to 5043, so an id is not a position in m_anime and has to
// go through m_index.
constexpr int firstId = 4000;
constexpr int idStep = 7;

QString number(int n)
{
    return QString::number(n);
}

QString capitalized(QString s)
{
    // s[0] needs at least one character, hence the check; s is a by-value copy, so the caller's
    // string stays as it was.
    if (!s.isEmpty())
        s[0] = s[0].toUpper();
    return s;
}

// Joins two or three capitalized words of two or three syllables each, with "no" between
// neighbours but not after the last one.
QString makeRomaji(Rng &rng)
{
    QStringList wordsOut;
    const int count = rng.range(2, 3);
    for (int w = 0; w < count; ++w) {
        QString word;
        const int syllables = rng.range(2, 3);
        for (int s = 0; s < syllables; ++s)
            word += rng.pick(words::syllables());
        wordsOut << capitalized(word);
        if (w + 1 < count)
            wordsOut << QStringLiteral("no");
    }
    return wordsOut.join(QLatin1Char(' '));
}

// A name as the service marks it up: in double brackets, or between an
// opening and a closing single-bracket tag.
QString markedName(Rng &rng, const QString &name)
{
    // Two of the four outcomes give double brackets, one the tag form and one the bare name, so
    // readers of the text meet marked and unmarked names alike.
    switch (rng.range(0, 3)) {
    case 0:
    case 1:
        return QStringLiteral("[[%1]]").arg(name);
    case 2:
        return QStringLiteral("[character=%1]%2[/character]").arg(rng.range(100, 99999)).arg(name);
    default:
        return name;
    }
}

// Picks two to four shuffled sentence patterns and then fills their placeholders. The order of
// draws matters: one more or one fewer draw here shifts every later field of the same anime, since
// generate() goes on with the same rng.
QString makeDescription(Rng &rng)
{
    const QString a = rng.pick(words::givenNames()) + QLatin1Char(' ') + rng.pick(words::familyNames());
    QString b = rng.pick(words::givenNames());
    // The prefix test compares b with the full name in a, so it also catches a b that is merely
    // the beginning of a longer given name.
    if (a.startsWith(b))
        b = QStringLiteral("Мэй");
    // patterns is a local copy, so shuffling does not touch the word list. The list must hold at
    // least one pattern, because first() is called on it; the loop below copes with a list shorter
    // than count.
    QStringList patterns = words::sentencePatterns();
    rng.shuffle(patterns);
    const int count = rng.range(2, 4);
    QStringList sentences;
    // The first sentence introduces the hero.
    sentences << patterns.first();
    for (int i = 1; i < count && i < patterns.size(); ++i)
        sentences << patterns.at(i);
    QString text = sentences.join(QLatin1Char(' '));
    bool firstA = true;
    // Replaces one occurrence at a time because they differ: the first gets the full name,
    // possibly marked up, and later ones only the given name, the part before the first space. The
    // inserted text must not itself contain {A}, or the loop would not end.
    while (text.contains(QLatin1String("{A}"))) {
        text.replace(text.indexOf(QLatin1String("{A}")), 3,
                     firstA ? markedName(rng, a) : a.section(' ', 0, 0));
        firstA = false;
    }
    // Unlike {A}, all {B} placeholders get the same text, with a single choice of markup.
    text.replace(QLatin1String("{B}"), markedName(rng, b));
    // Each {G} gets its own pick, so two of them in one description can differ, while {R}, {D} and
    // {W} below are drawn once for the whole text.
    while (text.contains(QLatin1String("{G}")))
        text.replace(text.indexOf(QLatin1String("{G}")), 3, rng.pick(words::titleTails()));
    text.replace(QLatin1String("{R}"), rng.pick(words::roles()));
    text.replace(QLatin1String("{D}"), rng.pick(words::dreams()));
    text.replace(QLatin1String("{W}"), QStringLiteral("[i]%1[/i]").arg(rng.pick(words::markedWords())));
    // Now and then the markup the cleaner must survive: a double opening
    // bracket closed by a single one (removed with its content), a lone bracket.
    if (rng.chance(0.08))
        text += QStringLiteral(" [[Сноска 1]");
    if (rng.chance(0.05))
        text += QStringLiteral(" Продолжение следует]");
    return text;
}

} // namespace

// The path begins with a slash, as in the other builders here, so base is expected without a
// trailing one.
QString Urls::poster(int anime) const
{
    return base + QStringLiteral("/pictures/poster/%1.jpg").arg(anime);
}
QString Urls::horizontalPoster(int anime) const
{
    return base + QStringLiteral("/pictures/hposter/%1.jpg").arg(anime);
}
QString Urls::episodePicture(int anime, int n) const
{
    return base + QStringLiteral("/pictures/episode/%1/%2.jpg").arg(anime).arg(n);
}
// Gives for example base + "/video/4000/1/u104/1080/index.m3u8". The arguments are filled in one
// after another, so tag and file must not contain sequences such as %4, which a later arg() would
// replace.
QString Urls::video(int anime, int episode, const QString &tag, int quality, const QString &file) const
{
    return base +
           QStringLiteral("/video/%1/%2/%3/%4/%5").arg(anime).arg(episode).arg(tag).arg(quality).arg(file);
}
QString Urls::master(int anime, int episode, const QString &tag) const
{
    return base + QStringLiteral("/video/%1/%2/%3/master.m3u8").arg(anime).arg(episode).arg(tag);
}

// The order of steps matters: script() edits entries that generate() has created and reads titles
// from m_translations, so both the table and the entries must exist first. m_index stores
// positions rather than pointers and is filled once the list is complete.
Catalogue::Catalogue(QString secondarySourceName)
    : m_secondary(std::move(secondarySourceName))
{
    m_translations = {
        {101, m_secondary, QStringLiteral("voice")},
        {102, QStringLiteral("Studio Band"), QStringLiteral("voice")},
        {103, QStringLiteral("ТО Дубляжная"), QStringLiteral("voice")},
        {104, QStringLiteral("AniDUB"), QStringLiteral("voice")},
        {105, QStringLiteral("Северный Дубляж"), QStringLiteral("voice")},
        {106, QStringLiteral("Лунный Ветер"), QStringLiteral("voice")},
        {107, QStringLiteral("Ночной Эфир"), std::nullopt},
        {108, QStringLiteral("Неко Войс"), QStringLiteral("voice")},
        {109, QStringLiteral("СакураСаб"), QStringLiteral("subtitles")},
        {110, QStringLiteral("Кицунэ Субс"), QStringLiteral("subtitles")},
        {111, QStringLiteral("Ёж & Ко"), QStringLiteral("subtitles")},
        {112, m_secondary.toUpper(), QStringLiteral("voice")},
    };
    generate();
    script();
    for (size_t i = 0; i < m_anime.size(); ++i)
        m_index.insert(m_anime[i].id, int(i));
}

// Returns nullptr for an unknown id. Otherwise the pointer leads into m_anime, so it is usable
// only while this catalogue exists.
const Anime *Catalogue::find(int id) const
{
    const auto it = m_index.constFind(id);
    return it == m_index.cend() ? nullptr : &m_anime[size_t(*it)];
}

// Exact, case-sensitive match; the first hit wins and -1 means no such title. The upper-case twin
// of the secondary name, index 11, is therefore reachable only if that name contains a letter that
// toUpper() changes; otherwise index 0 is found.
int Catalogue::translationIndex(const QString &title) const
{
    for (int i = 0; i < m_translations.size(); ++i) {
        if (m_translations[i].title == title)
            return i;
    }
    return -1;
}

// Fills m_anime from the random generator. Later steps override earlier ones, as with status, kind
// and score, so the order of the blocks decides the final values.
void Catalogue::generate()
{
    QSet<QString> titles;
    static const QStringList ratings{"none", "pg", "pg_13", "pg_13", "r", "r", "r_plus", "rx", "pg_13", "r"};
    static const QStringList seasons{"winter", "spring", "summer", "fall"};
    m_anime.reserve(animeCount);
    for (int i = 0; i < animeCount; ++i) {
        // Each anime has its own generator, so extra draws for one do not shift the others. The
        // leading 1 separates this stream from those for uploads (2), upload details (3) and skips
        // (4).
        Rng rng = Rng::of({1, quint64(i)});
        Anime a;
        a.id = firstId + i * idStep;

        QString title;
        // Redraws until the title is new. The number of draws thus depends on earlier titles, and
        // the word lists must offer clearly more combinations than there are anime, or this would
        // not finish.
        do {
            const double form = rng.unit();
            if (form < 0.55)
                title = rng.pick(words::titleHeads()) + QLatin1Char(' ') + rng.pick(words::titleTails());
            else if (form < 0.75)
                title = rng.pick(words::titleHeads());
            else if (form < 0.92)
                title = rng.pick(words::titleHeads()) + QStringLiteral(": ") + rng.pick(words::subtitles());
            else
                title = QStringLiteral("Как я стал %1 в мире %2")
                            .arg(rng.pick(words::isekaiRoles()), rng.pick(words::titleTails()));
        } while (titles.contains(title));
        titles.insert(title);
        a.russian = title;
        a.romaji = makeRomaji(rng);
        a.description = makeDescription(rng);

        // The limits are cumulative: 65% tv, 12% movie, 8% ova, 10% ona and 5% special. A draw of
        // 0.80 fails the first two tests and gives "ova".
        const double kind = rng.unit();
        a.kind = kind < 0.65   ? "tv"
                 : kind < 0.77 ? "movie"
                 : kind < 0.85 ? "ova"
                 : kind < 0.95 ? "ona"
                               : "special";
        const double status = rng.unit();
        a.status = status < 0.25 ? "ongoing" : status < 0.90 ? "released" : "anons";
        if (a.kind == "movie")
            a.episodeCount = 1;
        else if (a.kind == "special")
            a.episodeCount = rng.range(1, 3);
        else if (a.kind == "ova")
            a.episodeCount = rng.range(1, 6);
        else
            a.episodeCount = rng.chance(0.5) ? (rng.chance(0.5) ? 12 : 24) : rng.range(8, 24);
        // An ongoing title has only part of its run so far: a planned 24 becomes some number up to
        // 24. A single episode cannot be cut further.
        if (a.status == "ongoing" && a.episodeCount > 1)
            a.episodeCount = rng.range(1, a.episodeCount);
        if (a.status == "anons")
            a.episodeCount = rng.range(1, 2);

        // An announced title has no score and keeps 0. Others get 5.0 to 9.6, rounded to two
        // decimals by scaling with 100 and back.
        a.score = a.status == "anons" ? 0 : std::round((5.0 + rng.unit() * 4.6) * 100) / 100;
        // Every eighth entry is lifted to between 9.0 and 9.8 so that high scores are sure to
        // occur. This never meets the override below, since i % 8 == 0 needs an even i and i % 6
        // == 1 an odd one.
        if (i % 8 == 0 && a.status != "anons")
            a.score = std::round((9.0 + rng.unit() * 0.8) * 100) / 100;
        // Applies to 25 of the 150 entries (1, 7, 13 up to 145) and replaces the status, kind,
        // episode count and score drawn above, even for an announced title.
        if (i % 6 == 1) { // enough for the "Онгоинги" block
            a.status = "ongoing";
            a.kind = "tv";
            a.episodeCount = rng.range(3, 12);
            a.score = std::round((7.2 + rng.unit() * 2.2) * 100) / 100;
        }
        a.rating = rng.pick(ratings);
        // The second chance is drawn only if the first fails: 5% have no genre, 9.5% have one and
        // the rest two to four. The loop below rejects repeats, so the genre list needs at least
        // four names.
        const int genreCount = rng.chance(0.05) ? 0 : rng.chance(0.1) ? 1 : rng.range(2, 4);
        while (a.genres.size() < genreCount) {
            const int g = rng.range(0, int(words::genres().size()) - 1);
            if (!a.genres.contains(g))
                a.genres << g;
        }
        a.season = rng.pick(seasons) + QLatin1Char('_') + number(rng.range(2006, 2025));
        // Overrides the season just drawn, because a running title must not carry an old year. The
        // draws above are still used up.
        if (a.status == "ongoing")
            a.season = rng.pick(seasons) + QStringLiteral("_2025");
        a.uhd = rng.chance(0.27);
        a.banned = rng.chance(0.05);
        a.inRotate = rng.chance(0.2);
        a.hasHorizontalPoster = rng.chance(0.8);
        // Neighbouring entries land far apart on the 0 to 359 scale: 0, 137, 275, and then 412,
        // which wraps to 52.
        a.hue = int((i * 137.508)) % 360;
        a.tone = i % 37 == 5 ? 1 : i % 41 == 7 ? 2 : 0;

        // Translations: the preferred four often, others to fill, subtitles now and then.
        QList<int> pool{tStudioBand, tDub, tAniDub, tNorth, tMoon, tNight, tNeko};
        if (rng.chance(0.45))
            a.translations << tSecondary;
        for (int t : {tStudioBand, tDub, tAniDub}) {
            if (rng.chance(0.3))
                a.translations << t;
        }
        // This is a minimum, not a limit: if the draws above already gave three translations and
        // voices is 2, nothing is added. The pool holds seven different values and at most four
        // are wanted, so the loop can always finish. At least one translation results, which
        // first() below relies on.
        const int voices = rng.range(1, 4);
        while (a.translations.size() < voices) {
            const int t = rng.pick(pool);
            if (!a.translations.contains(t))
                a.translations << t;
        }
        // Subtitles are added after the filling loop so that they do not count towards the number
        // of voices.
        for (int t : {tSakuraSub, tKitsuneSub, tHedgehogSub}) {
            if (rng.chance(0.18))
                a.translations << t;
        }
        // Must come before the uploads, because the 4K uploads go to whichever translation ends up
        // first.
        rng.shuffle(a.translations);
        // Makes the newest episode lack the last listed translation: with 8 episodes and 3
        // translations, episode 8 offers only two. episodeTranslations() applies this.
        if (a.status == "ongoing" && a.translations.size() > 1 && a.episodeCount > 2)
            a.lastTranslationEpisodes = a.episodeCount - 1;

        // Uploads of the service itself.
        for (int t : std::as_const(a.translations)) {
            // Seeded by anime and translation, so one translation's uploads do not depend on how
            // many draws were made for the others.
            Rng up = Rng::of({2, quint64(a.id), quint64(t)});
            const double r = up.unit();
            QList<int> qualities;
            // Here 2160 is given only to the first translation of an anime flagged uhd, and always
            // to that one, so the flag has an upload behind it.
            if (a.uhd && t == a.translations.first())
                qualities = up.chance(0.5) ? QList<int>{1080, 2160} : QList<int>{2160};
            else if (r < 0.45)
                qualities = {};
            else if (r < 0.65)
                qualities = {1080};
            else if (r < 0.75)
                qualities = {720, 1080};
            else if (r < 0.82)
                qualities = {576};
            else if (r < 0.87)
                qualities = {1440};
            else if (r < 0.93)
                qualities = {720};
            // Both r below 0.45 and r from 0.93 upwards leave the list empty, so about 52% of
            // ordinary translations have no upload and depend on the providers.
            if (!qualities.isEmpty())
                a.uploads.insert(t, qualities);
        }

        // The two providers are drawn separately, so both can fail for the same anime. About three
        // quarters of the draws give a working provider.
        const double s = rng.unit();
        a.secondary = s < 0.75   ? ProviderMode::Ok
                      : s < 0.85 ? ProviderMode::Fail
                      : s < 0.90 ? ProviderMode::NotList
                                 : ProviderMode::Empty;
        const double k = rng.unit();
        a.kodik = k < 0.78   ? ProviderMode::Ok
                  : k < 0.88 ? ProviderMode::Fail
                  : k < 0.92 ? ProviderMode::NotList
                             : ProviderMode::Empty;
        a.authOnly = rng.chance(0.1);
        a.onlyAuth1080 = rng.chance(0.08);
        // One anime in ten gets faulty media: 4% a missing playlist, 3% a garbage one and 3%
        // missing segments. It only shows in kodik's 720 entry, see sources().
        const double b = rng.unit();
        a.broken = b < 0.9    ? BrokenMedia::None
                   : b < 0.94 ? BrokenMedia::Missing
                   : b < 0.97 ? BrokenMedia::Garbage
                              : BrokenMedia::SegmentsMissing;
        m_anime.push_back(a);
    }
}

// The first anime are written by hand so that every case the Parts describe
// has a known example (listed by scenarios()).
void Catalogue::script()
{
    // Clears the random traits that could disturb an example, so each case below sets just what it
    // is about. Traits outside this list, such as uhd, kind and an ongoing status, keep their
    // generated values unless the case sets them.
    auto reset = [](Anime &a, QList<int> translations) {
        a.translations = std::move(translations);
        a.uploads.clear();
        a.lastTranslationEpisodes = 0;
        a.secondary = ProviderMode::Ok;
        a.kodik = ProviderMode::Ok;
        a.authOnly = false;
        a.onlyAuth1080 = false;
        a.broken = BrokenMedia::None;
        a.banned = false;
        // An announced title would have score 0, so it becomes a released one with an ordinary
        // score.
        if (a.status == "anons") {
            a.status = "released";
            a.score = 7.5;
        }
        // Guarantees episodes 1 to 3, which the case that leaves episode 2 without translations
        // depends on.
        a.episodeCount = std::max(a.episodeCount, 3);
    };
    // Records under a name which anime, episode and translation show the case. A translation of -1
    // leaves that key out, for cases not tied to one; using a name twice would replace the earlier
    // record.
    auto example = [this](const char *name, const Anime &a, int episode, int translation,
                          const QString &what) {
        QJsonObject json{{"anime", a.id}, {"episode", episode}, {"about", what}};
        if (translation >= 0)
            json["translation"] = m_translations[translation].title;
        m_scenarios[QLatin1String(name)] = json;
    };

    Anime &showcase = m_anime[0];
    reset(showcase, {tAniDub, tSecondary, tStudioBand, tDub, tSakuraSub, tHedgehogSub, tNorth});
    showcase.russian = QStringLiteral("Небесный кузнец: Хроники северных земель");
    showcase.episodeCount = 24;
    showcase.kind = "tv";
    showcase.status = "released";
    showcase.uhd = true;
    showcase.score = 9.41;
    showcase.rating = "pg_13";
    showcase.inRotate = true;
    showcase.hasHorizontalPoster = true;
    // Four of the seven translations get uploads; tNorth and the two subtitle ones stay without,
    // so uploads() returns nothing for them.
    showcase.uploads = {
        {tAniDub, {1080, 2160}}, {tStudioBand, {720, 1080}}, {tSecondary, {1440}}, {tDub, {576}}};
    example("showcase", showcase, 1, tAniDub,
            "24 episodes, 7 translations (subtitles too), uploads 576-2160");

    reset(m_anime[1], {tMoon, tStudioBand, tSakuraSub});
    m_anime[1].uploads = {{tStudioBand, {1080}}};
    example("uploads1080", m_anime[1], 1, tStudioBand,
            "uploads give 1080: neither the secondary source nor kodik is asked");

    reset(m_anime[2], {tSecondary, tNorth});
    m_anime[2].uhd = true;
    m_anime[2].uploads = {{tSecondary, {2160}}};
    example("uploadsOnly2160Secondary", m_anime[2], 1, tSecondary,
            "uploads only 2160 in the secondary translation: the secondary source answers 360 and 720, kodik "
            "not asked");

    reset(m_anime[3], {tMoon, tAniDub});
    m_anime[3].uploads = {{tMoon, {576}}};
    example("uploadsOnly576", m_anime[3], 1, tMoon,
            "uploads only 576 in another translation: no provider asked");

    // Asked for this translation, the secondary source gives an empty list, because sources() lets
    // it answer only for its own name.
    reset(m_anime[4], {tNight, tNeko});
    example("kodikOnly", m_anime[4], 1, tNight,
            "no uploads, not the secondary translation: kodik answers 360, 480, 720");

    reset(m_anime[5], {tSecondary});
    m_anime[5].secondary = ProviderMode::Fail;
    example("secondaryFails", m_anime[5], 1, tSecondary,
            "no uploads; the secondary source answers 502; kodik answers");

    reset(m_anime[6], {tNeko, tKitsuneSub});
    m_anime[6].kodik = ProviderMode::Fail;
    example("kodikFails", m_anime[6], 1, tNeko, "no uploads; kodik answers 500: empty result");

    reset(m_anime[7], {tSecondary});
    m_anime[7].secondary = ProviderMode::NotList;
    m_anime[7].kodik = ProviderMode::Fail;
    example("allProvidersFail", m_anime[7], 1, tSecondary,
            "no uploads; the secondary source answers an object instead of a list, kodik 500");

    reset(m_anime[8], {tNorth});
    m_anime[8].authOnly = true;
    example("authOnly", m_anime[8], 1, tNorth,
            "kodik answers only_auth to a request without a signed-in user");

    // Two examples share this entry: the broken playlist affects only what kodik sends and leaves
    // the order of translations alone.
    reset(m_anime[9], {tMoon, tStudioBand, tNight});
    m_anime[9].broken = BrokenMedia::Missing;
    example("preferredNotFirst", m_anime[9], 1, tStudioBand,
            "translations sent as A, Studio Band, B: the default is Studio Band");
    example("brokenMissing", m_anime[9], 1, tMoon, "kodik's 720 playlist answers 404");

    // translationIndex() finds this exact title at index 11, and the case-insensitive comparison
    // in sources() then lets it through, giving addresses with the tag s112.
    reset(m_anime[10], {tSecondaryUpper});
    example("secondaryOtherCase", m_anime[10], 1, tSecondaryUpper,
            "the secondary name in other letter case: the secondary source is still asked");

    reset(m_anime[11], {tNeko});
    m_anime[11].broken = BrokenMedia::Garbage;
    example("brokenGarbage", m_anime[11], 1, tNeko, "kodik's 720 playlist is not a playlist (a media error)");

    reset(m_anime[12], {tNight});
    m_anime[12].broken = BrokenMedia::SegmentsMissing;
    example("brokenSegments", m_anime[12], 1, tNight,
            "kodik's 720 playlist is fine but every segment answers 404");

    reset(m_anime[13], {tAniDub, tDub});
    m_anime[13].uhd = true;
    m_anime[13].uploads = {{tAniDub, {576, 720, 1080, 1440, 2160}}};
    example("uploadsAllQualities", m_anime[13], 1, tAniDub,
            "uploads of 576, 720, 1080, 1440 and 2160 (AI tags)");

    reset(m_anime[14], {tAniDub});
    m_anime[14].banned = true;
    example("banned", m_anime[14], 1, tAniDub,
            "banned: the notice shows for a restricted country such as RU");

    reset(m_anime[15], {tDub});
    m_anime[15].hasPoster = false;
    m_anime[15].hasHorizontalPoster = false;
    example("noPoster", m_anime[15], 1, -1, "no poster and no horizontal poster");

    // With the optional empty, animeJson() leaves the key out and search() can find this entry
    // only by its romaji title.
    reset(m_anime[16], {tDub});
    m_anime[16].russian.reset();
    example("noRussianTitle", m_anime[16], 1, -1, "titles without russian");

    // The optional still holds a value, so the field is sent as empty text, unlike the
    // "noDescription" case, where the key is missing.
    reset(m_anime[17], {tDub});
    m_anime[17].description = QString();
    example("emptyDescription", m_anime[17], 1, -1, "description is empty text");

    reset(m_anime[18], {tDub});
    m_anime[18].description = QStringLiteral("[i][/i][spoiler]");
    example("markupOnlyDescription", m_anime[18], 1, -1, "description made only of markup");

    reset(m_anime[19], {tStudioBand, tNight});
    m_anime[19].episodeWithoutTranslations = 2;
    example("episodeWithoutTranslations", m_anime[19], 2, -1, "episode 2 lists no translation");

    // skips() applies this to the first translation listed for episode 1, so tAniDub has to stay
    // first.
    reset(m_anime[20], {tAniDub, tNorth});
    m_anime[20].skipWithoutId = true;
    example("skipWithoutId", m_anime[20], 1, tAniDub, "the opening of episode 1 has no id");

    reset(m_anime[21], {tNorth});
    m_anime[21].uhd = false;
    m_anime[21].score = 0;
    m_anime[21].rating = "none";
    example("noTags", m_anime[21], 1, -1, "uhd false, score 0, rating none: the card shows no tag");

    reset(m_anime[22], {tNorth});
    m_anime[22].rating = "g";
    example("unknownRating", m_anime[22], 1, -1, "rating outside the five listed: an empty grey pill");

    reset(m_anime[23], {tNorth});
    m_anime[23].season = "2019";
    m_anime[23].genres.clear();
    m_anime[23].hasHorizontalPoster = false;
    example("seasonWithoutUnderscore", m_anime[23], 1, -1,
            "season \"2019\", no genres, no horizontal poster");

    // Serves two examples. onlyAuth1080 adds an entry to kodik's list and does not lock the lower
    // qualities, since reset() has turned authOnly off.
    reset(m_anime[24], {tNorth, tDub});
    m_anime[24].russian = QStringLiteral("Как я стал королём демонов в мире зеркального лабиринта");
    m_anime[24].onlyAuth1080 = true;
    example("longTitle", m_anime[24], 1, tNorth, "a title longer than 32 characters");
    example("onlyAuth1080", m_anime[24], 1, tNorth, "kodik lists a 1080 entry whose src is only_auth");

    reset(m_anime[25], {tStudioBand});
    m_anime[25].description = std::nullopt;
    example("noDescription", m_anime[25], 1, -1, "no description field");

    // Search keywords with special characters find something.
    m_anime[26].russian = QStringLiteral("Кот & пёс: #1 кто?");
    // This entry is not reset and keeps its generated translations and status; only its title is
    // fixed.
    example("specialCharactersTitle", m_anime[26], 1, -1, "a title with &, # and ?");

    m_scenarios["counts"] = QJsonObject{{"anime", int(m_anime.size())}};
}

// A missing russian title, description or poster leaves its key out, whereas horizontal_poster is
// always present and becomes an empty string when there is none.
QJsonObject Catalogue::animeJson(const Anime &a, const Urls &urls) const
{
    QJsonObject titles{{"romaji", a.romaji}};
    if (a.russian)
        titles["russian"] = *a.russian;
    QJsonArray genres;
    // Genres are stored as positions in the word list, and the ids sent out start at 1.
    for (int g : a.genres)
        genres.append(QJsonObject{{"id", g + 1}, {"name", words::genres().at(g)}});
    QJsonObject json{{"id", a.id},         {"titles", titles},        {"uhd", a.uhd},
                     {"score", a.score},   {"rating", a.rating},      {"genres", genres},
                     {"season", a.season}, {"banned", a.banned},      {"status", a.status},
                     {"kind", a.kind},     {"in_rotate", a.inRotate}, {"episodes", a.episodeCount}};
    if (a.description)
        json["description"] = *a.description;
    if (a.hasPoster)
        json["poster"] = urls.poster(a.id);
    json["horizontal_poster"] = a.hasHorizontalPoster ? urls.horizontalPoster(a.id) : QString();
    return json;
}

// Works on a copy of the anime's list, so dropping an entry does not change the catalogue. The
// episode number is not checked against the episode count; callers do that or loop within the
// range.
QList<int> Catalogue::episodeTranslations(const Anime &a, int n) const
{
    if (n == a.episodeWithoutTranslations)
        return {};
    QList<int> list = a.translations;
    // Keeps at least one translation, so this rule alone never empties an episode.
    if (a.lastTranslationEpisodes > 0 && n > a.lastTranslationEpisodes && list.size() > 1)
        list.removeLast();
    return list;
}

QJsonObject Catalogue::episodeJson(const Anime &a, int n, const Urls &urls) const
{
    QJsonArray translations;
    for (int t : episodeTranslations(a, n)) {
        const Translation &tr = m_translations[t];
        QJsonObject translation{{"id", tr.id}, {"title", tr.title}};
        if (tr.note)
            translation["note"] = *tr.note;
        // The id packs anime, episode and translation: anime 4000, episode 1, index 3 gives
        // 4000023. This needs fewer than 20 translations and episode numbers below 50 to stay
        // unique.
        translations.append(QJsonObject{{"id", a.id * 1000 + n * 20 + t}, {"translation", translation}});
    }
    return QJsonObject{{"ID", a.id * 1000 + n},
                       {"anime_id", a.id},
                       {"number", n},
                       {"season", 1},
                       {"title", QStringLiteral("Эпизод %1").arg(n)},
                       {"picture", urls.episodePicture(a.id, n)},
                       {"translations", translations}};
}

QJsonArray Catalogue::episodesJson(const Anime &a, const Urls &urls) const
{
    QJsonArray list;
    for (int n = 1; n <= a.episodeCount; ++n)
        list.append(episodeJson(a, n, urls));
    return list;
}

// All given conditions must hold; a missing or empty parameter sets no condition. The pointers
// lead into m_anime and share its lifetime.
QList<const Anime *> Catalogue::filter(const QUrlQuery &query) const
{
    auto value = [&](const char *key) {
        return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
    };
    const bool inRotate = value("in_rotate") == QLatin1String("true");
    const bool uhd = value("uhd") == QLatin1String("true");
    bool hasStart = false, hasEnd = false;
    const double scoreStart = value("score_start").toDouble(&hasStart);
    const double scoreEnd = value("score_end").toDouble(&hasEnd);
    const QString status = value("status");
    const QString kind = value("kind");
    QList<const Anime *> list;
    for (const auto &a : m_anime) {
        if (inRotate && !a.inRotate)
            continue;
        if (uhd && !a.uhd)
            continue;
        if (hasStart && a.score < scoreStart)
            continue;
        if (hasEnd && a.score > scoreEnd)
            continue;
        if (!status.isEmpty() && a.status != status)
            continue;
        if (!kind.isEmpty() && a.kind != kind)
            continue;
        list << &a;
    }
    // Best score first. Equal scores keep catalogue order thanks to the stable sort, so repeated
    // requests give the same sequence.
    std::stable_sort(list.begin(), list.end(),
                     [](const Anime *x, const Anime *y) { return x->score > y->score; });
    return list;
}

// A blank keyword matches the whole catalogue. Otherwise the trimmed text may stand anywhere in
// either title, in any letter case, and results stay in catalogue order, not sorted by score.
QList<const Anime *> Catalogue::search(const QString &keyword) const
{
    const QString needle = keyword.trimmed();
    QList<const Anime *> list;
    for (const auto &a : m_anime) {
        if (needle.isEmpty() || (a.russian && a.russian->contains(needle, Qt::CaseInsensitive)) ||
            a.romaji.contains(needle, Qt::CaseInsensitive))
            list << &a;
    }
    return list;
}

// An absent episode or translation means no restriction, while an episode outside the range gives
// an empty list. Titles must match in exact letter case here, unlike the secondary name check in
// sources().
QJsonArray Catalogue::uploads(const Anime &a, std::optional<int> episode,
                              const std::optional<QString> &translation, const Urls &urls) const
{
    QJsonArray list;
    for (int n = 1; n <= a.episodeCount; ++n) {
        if (episode && *episode != n)
            continue;
        for (int t : episodeTranslations(a, n)) {
            const Translation &tr = m_translations[t];
            if (translation && *translation != tr.title)
                continue;
            const QList<int> qualities = a.uploads.value(t);
            for (int q : qualities) {
                // Seeded by the upload itself rather than by its place in the loop, so uploader
                // and date are the same whichever filters the request used.
                Rng rng = Rng::of({3, quint64(a.id), quint64(n), quint64(t), quint64(q)});
                static const QStringList uploaders{"sakura_hana", "kaito", "mizuki", "raiden", "momiji"};
                const QString tag = QStringLiteral("u%1").arg(tr.id);
                // The id packs everything that identifies the upload: anime 4000, episode 1, index
                // 3, second quality gives 400000125. Eight numbers per translation leave room for
                // the five qualities used at most. From 1440 upwards src is a master playlist,
                // below that the playlist of the one quality. The date parts are single digits set
                // into 0x and 1x, so the month is 01 to 09 and the day 10 to 19.
                QJsonObject upload{
                    {"id", (a.id * 1000 + n) * 100 + t * 8 + qualities.indexOf(q)},
                    {"anime_id", a.id},
                    {"episode", n},
                    {"translation", tr.title},
                    {"quality", q},
                    {"uploader", rng.pick(uploaders)},
                    {"src",
                     q >= 1440 ? urls.master(a.id, n, tag) : urls.video(a.id, n, tag, q, "index.m3u8")},
                    {"created_at",
                     QStringLiteral("2025-0%1-1%2T12:00:00.000Z").arg(rng.range(1, 9)).arg(rng.range(0, 9))}};
                list.append(upload);
            }
        }
    }
    return list;
}

// Checks run from general to specific: unknown source, provider state, episode, then translation.
// A provider set to fail therefore fails for a nonexistent episode too, while a working one
// answers an unmatched request with status 200 and an empty list.
Catalogue::ProviderAnswer Catalogue::sources(const Anime &a, int episode, const QString &translation,
                                             const QString &source, bool signedIn, const Urls &urls) const
{
    const bool secondary = source == m_secondary.toLower();
    const bool kodik = source == QLatin1String("kodik");
    if (!secondary && !kodik)
        return {400, QJsonObject{{"statusCode", 400}, {"message", QStringLiteral("unknown source")}}};
    const ProviderMode mode = secondary ? a.secondary : a.kodik;
    switch (mode) {
    case ProviderMode::Fail:
        return {secondary ? 502 : 500, QJsonObject{{"statusCode", secondary ? 502 : 500},
                                                   {"message", QStringLiteral("provider unavailable")}}};
    // Status 200 with an object where a list is expected, so a client that looks only at the
    // status will misread it.
    case ProviderMode::NotList:
        return {200, QJsonObject{{"error", QStringLiteral("no sources")}}};
    case ProviderMode::Empty:
        return {200, QJsonArray{}};
    case ProviderMode::Ok:
        break;
    }
    if (episode < 1 || episode > a.episodeCount)
        return {200, QJsonArray{}};
    // The title must exist and also be offered for this very episode, so the newest episode of an
    // ongoing title can give nothing for its last translation.
    const int t = translationIndex(translation);
    if (t < 0 || !episodeTranslations(a, episode).contains(t))
        return {200, QJsonArray{}};
    // Only the secondary source is tied to one translation; kodik answers for whatever the episode
    // lists, subtitles included.
    if (secondary && translation.compare(m_secondary, Qt::CaseInsensitive) != 0)
        return {200, QJsonArray{}};

    // Combines a letter for the provider with the translation id, for example s101 or k107, so the
    // two providers' addresses for the same episode differ.
    const QString tag = QStringLiteral("%1%2")
                            .arg(secondary ? QStringLiteral("s") : QStringLiteral("k"))
                            .arg(m_translations[t].id);
    // For a restricted anime the qualities stay listed, but without a signed-in user each address
    // is replaced by the marker only_auth.
    auto src = [&](const QString &url) {
        return a.authOnly && !signedIn ? QStringLiteral("only_auth") : url;
    };
    QJsonArray list;
    if (secondary) {
        const QString name = m_secondary;
        list.append(QJsonObject{{"quality", 360},
                                {"src", src(urls.video(a.id, episode, tag, 360, "index.m3u8"))},
                                {"srcName", name}});
        list.append(QJsonObject{{"quality", 720},
                                {"src", src(urls.video(a.id, episode, tag, 720, "index.m3u8"))},
                                {"srcName", name}});
        return {200, list};
    }
    // A media fault is expressed by swapping the tag in the address. Only the 720 playlist is
    // affected; the 360 and 480 files keep their usual addresses, which leaves a client something
    // to fall back on.
    QString playlist720 = urls.video(a.id, episode, tag, 720, "index.m3u8");
    if (a.broken == BrokenMedia::Missing)
        playlist720 = urls.video(a.id, episode, "x404", 720, "index.m3u8");
    else if (a.broken == BrokenMedia::Garbage)
        playlist720 = urls.video(a.id, episode, "xgarbage", 720, "index.m3u8");
    else if (a.broken == BrokenMedia::SegmentsMissing)
        playlist720 = urls.video(a.id, episode, "xsegments", 720, "index.m3u8");
    list.append(QJsonObject{{"quality", 360},
                            {"src", src(urls.video(a.id, episode, tag, 360, "video.mp4"))},
                            {"srcName", "Kodik"}});
    list.append(QJsonObject{{"quality", 480},
                            {"src", src(urls.video(a.id, episode, tag, 480, "video.mp4"))},
                            {"srcName", "Kodik"}});
    list.append(QJsonObject{{"quality", 720}, {"src", src(playlist720)}, {"srcName", "Kodik"}});
    // The marker is written directly instead of through src(), so this entry stays locked even for
    // a signed-in user.
    if (a.onlyAuth1080)
        list.append(QJsonObject{{"quality", 1080}, {"src", "only_auth"}, {"srcName", "Kodik"}});
    return {200, list};
}

// Gives an opening, an ending and sometimes a recap for each translation of the episode, or an
// empty list for an episode out of range. Seeding by anime, episode and translation keeps the
// times equal on repeated calls.
QJsonArray Catalogue::skips(const Anime &a, int episode) const
{
    QJsonArray list;
    if (episode < 1 || episode > a.episodeCount)
        return list;
    const QList<int> translations = episodeTranslations(a, episode);
    for (int i = 0; i < translations.size(); ++i) {
        const int t = translations[i];
        Rng rng = Rng::of({4, quint64(a.id), quint64(episode), quint64(t)});
        // Only the first translation of episode 1 is meant, and it is exempt from being left out
        // below, so the example is sure to be there.
        const bool idless = a.skipWithoutId && episode == 1 && i == 0;
        if (rng.chance(0.15) && !idless)
            continue; // nobody marked this one
        const QString title = m_translations[t].title;
        // Leaves four numbers per translation, of which 1 to 3 are used for opening, ending and
        // recap. Anime 4140, episode 1, index 3 gives 41400112, so the ending gets 41400114.
        const int base = (a.id * 100 + episode) * 100 + t * 4;
        // The opening ends at 60 at the latest, the recap covers 70 to 80 and the ending starts at
        // 86 or later, so the three never overlap.
        const int openingFrom = rng.range(6, 20);
        QJsonObject opening{{"from", openingFrom},
                            {"to", openingFrom + rng.range(25, 40)},
                            {"translation", title},
                            {"moderated", rng.chance(0.7)},
                            {"momentType", "opening"}};
        if (!idless)
            opening["id"] = base + 1;
        list.append(opening);
        const int endingFrom = rng.range(86, 96);
        list.append(QJsonObject{{"id", base + 2},
                                {"from", endingFrom},
                                {"to", endingFrom + rng.range(14, 22)},
                                {"translation", title},
                                {"moderated", rng.chance(0.5)},
                                {"momentType", "ending"}});
        if (rng.chance(0.2))
            list.append(QJsonObject{{"id", base + 3},
                                    {"from", 70},
                                    {"to", 80},
                                    {"translation", title},
                                    {"moderated", false},
                                    {"momentType", "recap"}});
    }
    return list;
}

QJsonObject Catalogue::scenarios() const
{
    return m_scenarios;
}

} // namespace standin
