// Contract of the catalogue and the viewing history.
#include "standinprocess.h"

#include <QtTest>

using namespace standintest;

namespace {

// The ratings that catalogueCoversEveryCase() must each find at least once.
const QStringList ratings{"none", "pg", "pg_13", "r", "r_plus", "rx"};

// A failed check here leaves only this helper. The test is marked as failed, but the caller's loop
// goes on to the next title.
void checkAnime(const QJsonObject &a, const QString &base)
{
    // The types are checked first because toInt() or toBool() on a wrong type quietly gives a
    // default value.
    QVERIFY(a.value("id").isDouble());
    QVERIFY(a.value("titles").isObject());
    QVERIFY(a.value("uhd").isBool());
    QVERIFY(a.value("score").isDouble());
    QVERIFY(a.value("rating").isString());
    QVERIFY(a.value("genres").isArray());
    for (const auto &g : a.value("genres").toArray())
        QVERIFY(!g.toObject().value("name").toString().isEmpty());
    QVERIFY(a.value("season").isString());
    QVERIFY(a.value("banned").isBool());
    // The poster may be absent, but if present it must be a full URL on this server. The added
    // slash ends the port number, so port 800 does not pass for 8000.
    if (a.contains("poster"))
        QVERIFY2(a.value("poster").toString().startsWith(base + "/"),
                 qPrintable(a.value("poster").toString()));
    // Absent and empty both count as no horizontal poster. catalogueCoversEveryCase() requires at
    // least five such titles.
    const QString horizontal = a.value("horizontal_poster").toString();
    QVERIFY(horizontal.isEmpty() || horizontal.startsWith(base + "/"));
}

} // namespace

class TestStandinCatalogue : public QObject {
    Q_OBJECT
    Standin s;
    QByteArray token;

private slots:
    void initTestCase() { QVERIFY2(s.start(), qPrintable(s.output())); }
    void init()
    {
        // Reset comes before login because it ends all sessions; a token fetched earlier would be
        // refused.
        s.reset();
        token = s.loginDemo().first;
    }

    void homeBlocks_data()
    {
        // Each row is a ready query string. homeBlocks() also looks into that text to choose its
        // extra checks, so changing a parameter here can switch a check off.
        QTest::addColumn<QString>("query");
        QTest::newRow("Сейчас смотрят") << "size=15&page=0&in_rotate=true";
        QTest::newRow("Доступно в 4К") << "size=15&page=0&uhd=true";
        QTest::newRow("Онгоинги") << "size=15&page=0&score_start=7&status=ongoing&kind=tv";
        QTest::newRow("Лучшее") << "size=15&page=0&score_start=9";
    }
    void homeBlocks()
    {
        QFETCH(QString, query);
        const Reply r = s.get("/api/anime/filter?" + query);
        QCOMPARE(r.status, 200);
        const QJsonArray list = r.array();
        QCOMPARE(list.size(), 15); // every block is full
        for (const auto &v : list) {
            const QJsonObject a = v.toObject();
            checkAnime(a, s.base());
            if (query.contains("uhd=true"))
                QVERIFY(a.value("uhd").toBool());
            if (query.contains("score_start=9"))
                QVERIFY(a.value("score").toDouble() >= 9);
            // The row with status=ongoing also asks for score_start=7, hence the bound of 7. The
            // status itself is not compared.
            if (query.contains("status=ongoing"))
                QVERIFY(a.value("score").toDouble() >= 7);
        }
    }

    // Reads the whole catalogue and demands a minimum number of each special case, so that tests
    // built on this data do meet them.
    void catalogueCoversEveryCase()
    {
        QJsonArray all;
        // The number of pages is not known, so the loop relies on an empty page after the last
        // title: 120 titles would come as 50, 50, 20 and then none.
        for (int page = 0;; ++page) {
            const QJsonArray chunk =
                s.get(QStringLiteral("/api/anime/filter?size=50&page=%1").arg(page)).array();
            if (chunk.isEmpty())
                break;
            for (const auto &v : chunk)
                all.append(v);
        }
        QVERIFY(all.size() >= 120);
        QSet<QString> seenRatings, seenColours;
        int uhd = 0, banned = 0, noHorizontal = 0, markup = 0;
        QSet<int> ids;
        for (const auto &v : all) {
            const QJsonObject a = v.toObject();
            ids.insert(a.value("id").toInt());
            seenRatings.insert(a.value("rating").toString());
            // A bool adds 0 or 1, so these sums count the titles having each property.
            uhd += a.value("uhd").toBool();
            banned += a.value("banned").toBool();
            noHorizontal += a.value("horizontal_poster").toString().isEmpty();
            const QString d = a.value("description").toString();
            // A description counts only if it has all three marks: an opening "[[", a closing "]]"
            // and a "[/".
            markup += d.contains("[[") && d.contains("]]") && d.contains("[/");
            // A title may lack a Russian name, but one that is there must hold a Cyrillic letter.
            // The letters ё and Ё lie outside the ranges а-я and А-Я and are listed separately.
            const QString russian = a.value("titles").toObject().value("russian").toString();
            QVERIFY(russian.isEmpty() || russian.contains(QRegularExpression("[а-яА-ЯёЁ]")));
        }
        // A title that appeared on two pages would make the set smaller than the list.
        QCOMPARE(ids.size(), all.size());
        for (const QString &rating : ratings)
            QVERIFY2(seenRatings.contains(rating), qPrintable(rating));
        // All six known ratings were found above, so a larger set proves an unknown one.
        QVERIFY(seenRatings.size() > ratings.size()); // and one outside the list
        QVERIFY(uhd >= 15);
        QVERIFY(banned >= 2);
        QVERIFY(noHorizontal >= 5);
        QVERIFY(markup >= 10);
    }

    // A title may match by its Russian or its romaji name, so either is accepted.
    void searchIsCaseInsensitiveAndPaged()
    {
        const Reply all =
            s.get("/api/anime/search?keyword=%D0%BB%D1%83%D0%BD%D0%BD&limit=50&page=0"); // "лунн"
        QCOMPARE(all.status, 200);
        QVERIFY(all.array().size() >= 2);
        for (const auto &v : all.array())
            QVERIFY(v.toObject().value("titles").toObject().value("russian").toString().contains(
                        "лунн", Qt::CaseInsensitive) ||
                    v.toObject().value("titles").toObject().value("romaji").toString().contains(
                        "лунн", Qt::CaseInsensitive));
        const Reply upper =
            s.get("/api/anime/search?keyword=%D0%9B%D0%A3%D0%9D%D0%9D&limit=50&page=0"); // "ЛУНН"
        // Comparing whole arrays also requires the same order for both spellings.
        QCOMPARE(upper.array(), all.array());
        // An empty keyword matches everything, and only the limit cuts the list.
        QCOMPARE(s.get("/api/anime/search?keyword=&limit=10&page=0").array().size(), 10);
        const QJsonArray first = s.get("/api/anime/search?keyword=&limit=3&page=0").array();
        const QJsonArray second = s.get("/api/anime/search?keyword=&limit=3&page=1").array();
        QCOMPARE(first.size(), 3);
        QVERIFY(first[0] != second[0]);
        // A keyword with &, # and ? arrives whole when percent-encoded.
        const QJsonArray special =
            s.get("/api/anime/search?keyword=%D0%9A%D0%BE%D1%82%20%26%20%D0%BF%D1%91%D1%81%3A%20%231%20"
                  "%D0%BA%D1%82%D0%BE%3F&limit=10&page=0")
                .array();
        // The keyword decodes to "Кот & пёс: #1 кто?". If the encoded & were taken as a separator,
        // the search would see only the first word.
        QCOMPARE(special.size(), 1);
        QVERIFY(s.get("/api/anime/search?keyword=zzzzqqq&limit=10&page=0").array().isEmpty());
    }

    void idsKeepTheOrderAsked()
    {
        // 4014 is asked before 4000 to tell the asked order from a sorted one. The unknown 999999
        // is left out without a gap, so four ids give three titles.
        const QJsonArray list = s.get("/api/anime/ids?ids=4014,4000,999999,4007").array();
        QCOMPARE(list.size(), 3);
        QCOMPARE(list[0].toObject().value("id").toInt(), 4014);
        QCOMPARE(list[1].toObject().value("id").toInt(), 4000);
        QCOMPARE(list[2].toObject().value("id").toInt(), 4007);
        // An empty list of ids means no titles, not the whole catalogue.
        QCOMPARE(s.get("/api/anime/ids?ids=").array().size(), 0);
    }

    void episodes()
    {
        const Reply r = s.get("/api/episodes/anime/4000");
        QCOMPARE(r.status, 200);
        const QJsonArray list = r.array();
        QCOMPARE(list.size(), 24);
        QSet<QString> notes;
        for (int i = 0; i < list.size(); ++i) {
            const QJsonObject e = list[i].toObject();
            // This key is in capitals, unlike "anime_id" beside it, and JSON keys are
            // case-sensitive.
            QVERIFY(e.contains("ID"));
            QCOMPARE(e.value("anime_id").toInt(), 4000);
            // Episodes come sorted by number and without gaps: index 0 holds number 1, index 23
            // holds 24.
            QCOMPARE(e.value("number").toInt(), i + 1);
            QVERIFY(e.value("picture").toString().startsWith(s.base()));
            for (const auto &t : e.value("translations").toArray()) {
                const QJsonObject translation = t.toObject().value("translation").toObject();
                QVERIFY(!translation.value("title").toString().isEmpty());
                notes.insert(translation.value("note").toString());
            }
        }
        QVERIFY(notes.contains("subtitles"));
        // An unknown anime is an error here, whereas the ids route just skips it.
        QCOMPARE(s.get("/api/episodes/anime/1").status, 404);
        // The episode picture is served.
        const Reply picture = s.get(list[0].toObject().value("picture").toString());
        // The picture field is a full URL, so get() could take it unchanged.
        QCOMPARE(picture.status, 200);
        QCOMPARE(picture.header("content-type"), QByteArray("image/jpeg"));
    }

    // Gathers the translation titles from the first episode of up to 200 anime, four pages of 50.
    // A name used only in later episodes would not be found.
    void preferredTranslationsExist()
    {
        QSet<QString> titles;
        for (int page = 0; page < 4; ++page) {
            for (const auto &a :
                 s.get(QStringLiteral("/api/anime/filter?size=50&page=%1").arg(page)).array()) {
                const int id = a.toObject().value("id").toInt();
                const QJsonArray episodes = s.get(QStringLiteral("/api/episodes/anime/%1").arg(id)).array();
                for (const auto &t : episodes.first().toObject().value("translations").toArray())
                    titles.insert(t.toObject().value("translation").toObject().value("title").toString());
            }
        }
        for (const char *preferred : {"Kodama", "Studio Band", "ТО Дубляжная", "AniDUB"})
            QVERIFY2(titles.contains(QString::fromUtf8(preferred)), preferred);
    }

    void savesAreStoredAndReadBack()
    {
        // No token is passed, so the history must be refused.
        QCOMPARE(s.get("/api/episodes/saves/recently").status, 401);
        const QJsonArray before = s.get("/api/episodes/saves/recently", token).array();
        QVERIFY(before.size() >= 15); // the demo account has a history
        const QJsonObject body{
            {"anime_id", 4035}, {"number", 2}, {"translation", "AniDUB"}, {"time", 754}, {"duration", 1420}};
        // Whole-number division accepts any 2xx status: 200 and 201 both give 2.
        QVERIFY(s.postJson("/api/episodes/saves/save", body, token).status / 100 == 2);
        const QJsonArray recently = s.get("/api/episodes/saves/recently", token).array();
        // This list holds bare anime ids, the newest save first.
        QCOMPARE(recently.first().toInt(), 4035);
        // An anime has one place in the list however often it is saved. From 15 entries without
        // 4035 the list grows to 16; if 4035 was already there, it stays at 15.
        QCOMPARE(recently.size(), before.size() + (before.contains(4035) ? 0 : 1));

        const QJsonArray saves = s.get("/api/episodes/saves/anime/4035?size=1", token).array();
        QCOMPARE(saves.size(), 1);
        const QJsonObject save = saves[0].toObject();
        QCOMPARE(save.value("time").toInt(), 754);
        QCOMPARE(save.value("episode").toObject().value("anime_id").toInt(), 4035);
        QCOMPARE(save.value("episode").toObject().value("number").toInt(), 2);
        QCOMPARE(save.value("translation").toString(), QStringLiteral("AniDUB"));

        // A later save of another episode comes first.
        QVERIFY(s.postJson("/api/episodes/saves/save",
                           {{"anime_id", 4035}, {"number", 3}, {"time", 5}, {"duration", 1420}}, token)
                        .status /
                    100 ==
                2);
        // With size=1 only the newest save comes back, now episode 3 instead of 2.
        QCOMPARE(s.get("/api/episodes/saves/anime/4035?size=1", token)
                     .array()[0]
                     .toObject()
                     .value("episode")
                     .toObject()
                     .value("number")
                     .toInt(),
                 3);
        // The save of episode 2 is still there. The exact count also means that the demo history
        // has no saves of other episodes for 4035.
        QCOMPARE(s.get("/api/episodes/saves/anime/4035?size=10", token).array().size(), 2);
        // Tries 4000, 4007, 4014 and so on until an id is not in the history.
        int unwatched = 4000;
        while (recently.contains(unwatched))
            unwatched += 7;
        QCOMPARE(
            s.get(QStringLiteral("/api/episodes/saves/anime/%1?size=1").arg(unwatched), token).array().size(),
            0);
        // The token is valid, so the refusal is about the anime_id that is not a number.
        QCOMPARE(s.postJson("/api/episodes/saves/save", {{"anime_id", "x"}}, token).status, 400);
    }
};

// No window is needed, but the core application object is: the network manager and the event loop
// in request() depend on it.
QTEST_GUILESS_MAIN(TestStandinCatalogue)
#include "tst_standin_catalogue.moc"
