/*
 * Feeds small JSON records to the anime page's text and property helpers and compares the results
 * with exact strings. Qt Test calls a slot ending in _data first to fill a table, then runs the
 * slot of the same name once per row, where QFETCH reads the columns by name. json() turns a row's
 * text into a value on the way in, and compact() turns a resulting object back into text, so a
 * whole property object is checked in one comparison.
 */
#include "ui/pages/anime/animepagetext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace vokarin;

namespace {
// Empty text becomes a null value, which is how the tables express "no save"; "{}" instead gives
// an object without keys. Text that holds no JSON object also ends up as an empty object, since
// object() falls back to one.
QJsonValue json(const QByteArray &text)
{
    if (text.isEmpty())
        return {};
    return QJsonDocument::fromJson(text).object();
}
// QJsonObject keeps its keys sorted, so expected strings must list them alphabetically and without
// spaces: "id" before "watch_save", and "animeId", "episode", "time" inside it.
QString compact(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}
} // namespace

class TestAnimePageText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void watchLabel_data()
    {
        QTest::addColumn<QByteArray>("save");
        QTest::addColumn<QString>("label");
        QTest::newRow("no save") << QByteArray() << QStringLiteral("Смотреть");
        // 754 s is 12 × 60 + 34, hence 12:34; below an hour the label has no hours part.
        QTest::newRow("episode 5 at 754 s")
            << QByteArray(R"({"episode":{"anime_id":4000,"number":5},"time":754})")
            << QStringLiteral("5 эп. (12:34)");
        // A missing time shows as "~" and is not treated as second 0.
        QTest::newRow("no time") << QByteArray(R"({"episode":{"anime_id":4000,"number":2}})")
                                 << QStringLiteral("2 эп. (~)");
        // At exactly 3600 s the hours part appears, padded to two digits.
        QTest::newRow("hours") << QByteArray(R"({"episode":{"number":12},"time":3600})")
                               << QStringLiteral("12 эп. (01:00:00)");
    }
    void watchLabel()
    {
        QFETCH(QByteArray, save);
        QFETCH(QString, label);
        // The namespace must be spelled out: inside the class the slot of the same name hides the
        // function that the using directive brings in.
        QCOMPARE(vokarin::watchLabel(json(save)), label);
    }

    void watchProps_data()
    {
        QTest::addColumn<QByteArray>("anime");
        QTest::addColumn<QByteArray>("save");
        QTest::addColumn<QString>("props");
        QTest::newRow("without save: id only")
            << QByteArray(R"({"id":4007})") << QByteArray() << QStringLiteral(R"({"id":4007})");
        // The nested save is flattened: episode.anime_id becomes animeId, episode.number becomes
        // episode, and time is carried over.
        QTest::newRow("with save")
            << QByteArray(R"({"id":4007})")
            << QByteArray(R"({"episode":{"anime_id":4007,"number":5},"time":754})")
            << QStringLiteral(R"({"id":4007,"watch_save":{"animeId":4007,"episode":5,"time":754}})");
        // The id key stays present with 0 when the record has none, and no watch_save key is added
        // for a null save.
        QTest::newRow("no anime id") << QByteArray("{}") << QByteArray() << QStringLiteral(R"({"id":0})");
        QTest::newRow("text id") << QByteArray(R"({"id":"42"})") << QByteArray()
                                 << QStringLiteral(R"({"id":42})");
    }
    void watchProps()
    {
        QFETCH(QByteArray, anime);
        QFETCH(QByteArray, save);
        QFETCH(QString, props);
        QCOMPARE(compact(watchPageProps(json(anime), json(save))), props);
    }

    // The episode carries no anime id here, so animeId has to come from the anime record. Time is
    // 0 because picking an episode starts it from the beginning, and the translations list is not
    // passed on.
    void episodeProps()
    {
        QCOMPARE(compact(episodePageProps(json(R"({"id":4014})"), json(R"({"number":3,"translations":[]})"))),
                 QStringLiteral(R"({"id":4014,"watch_save":{"animeId":4014,"episode":3,"time":0}})"));
    }

    void relayedPoster_data()
    {
        QTest::addColumn<QByteArray>("anime");
        QTest::addColumn<QString>("address");
        QTest::newRow("secure") << QByteArray("{\"poster\":\"https://img.example/p/1.jpg\"}")
                                << QStringLiteral("http://relay/img.example/p/1.jpg");
        QTest::newRow("only the first https") << QByteArray("{\"poster\":\"https://a/https://b.jpg\"}")
                                              << QStringLiteral("http://relay/a/https://b.jpg");
        QTest::newRow("plain http kept")
            << QByteArray("{\"poster\":\"http://a/b.jpg\"}") << QStringLiteral("http://relay/http://a/b.jpg");
        // Without a poster the result is empty, not the bare relay address.
        QTest::newRow("no poster") << QByteArray("{}") << QString();
    }
    void relayedPoster()
    {
        QFETCH(QByteArray, anime);
        QFETCH(QString, address);
        QCOMPARE(vokarin::relayedPoster(QStringLiteral("http://relay/"), json(anime)), address);
    }

    // The notice needs both the ban flag and a listed country. Letter case is ignored, and an
    // unknown country counts as not listed, so a ban flag alone shows nothing.
    void regionBan_data()
    {
        QTest::addColumn<bool>("banned");
        QTest::addColumn<QJsonValue>("country");
        QTest::addColumn<bool>("shown");
        QTest::newRow("ru lower") << true << QJsonValue(QStringLiteral("ru")) << true;
        QTest::newRow("RU") << true << QJsonValue(QStringLiteral("RU")) << true;
        QTest::newRow("Uz mixed") << true << QJsonValue(QStringLiteral("Uz")) << true;
        QTest::newRow("outside the list") << true << QJsonValue(QStringLiteral("DE")) << false;
        QTest::newRow("no country") << true << QJsonValue() << false;
        QTest::newRow("not banned") << false << QJsonValue(QStringLiteral("RU")) << false;
    }
    void regionBan()
    {
        QFETCH(bool, banned);
        QFETCH(QJsonValue, country);
        QFETCH(bool, shown);
        QCOMPARE(regionBanned(QJsonObject{{QStringLiteral("banned"), banned}}, country), shown);
    }

    // One record per row feeds three helpers. Plain literals such as "4K" can go into the QString
    // columns because Qt Test stores a streamed const char * as a QString.
    void tags_data()
    {
        QTest::addColumn<QByteArray>("anime");
        QTest::addColumn<QString>("quality");
        QTest::addColumn<QString>("genres");
        QTest::addColumn<QString>("year");
        QTest::newRow("full")
            << QByteArray(
                   R"({"uhd":true,"genres":[{"name":"Драма"},{"name":"Меха"},{"name":"Спорт"}],"season":"fall_2023"})")
            << "4K" << QStringLiteral("Драма/Меха") << "2023";
        // A season without an underscore yields no year, even when the text itself looks like one.
        QTest::newRow("one genre") << QByteArray(
                                          R"({"uhd":false,"genres":[{"name":"Драма"}],"season":"2023"})")
                                   << "HD" << QStringLiteral("Драма") << "";
        QTest::newRow("nothing") << QByteArray("{}") << "HD"
                                 << ""
                                 << "";
        // The year is the second part between underscores, not everything after the first:
        // "fall_2023_extra" gives "2023".
        QTest::newRow("two underscores") << QByteArray(R"({"season":"fall_2023_extra"})") << "HD"
                                         << ""
                                         << "2023";
    }
    void tags()
    {
        QFETCH(QByteArray, anime);
        QFETCH(QString, quality);
        QFETCH(QString, genres);
        QFETCH(QString, year);
        QCOMPARE(qualityTag(json(anime)), quality);
        QCOMPARE(genresTag(json(anime)), genres);
        QCOMPARE(yearTag(json(anime)), year);
    }

    void episodeRows_data()
    {
        QTest::addColumn<QByteArray>("episode");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::newRow("three translations") << QByteArray(R"({"number":12,"translations":[{},{},{}]})")
                                            << QStringLiteral("12 эпизод") << QStringLiteral("3 озвучек");
        QTest::newRow("empty list") << QByteArray(R"({"number":1,"translations":[]})")
                                    << QStringLiteral("1 эпизод") << QStringLiteral("0 озвучек");
        // A missing list leaves the count blank but keeps the space before the word, unlike an
        // empty list, which counts as 0.
        QTest::newRow("no translations")
            << QByteArray(R"({"number":2})") << QStringLiteral("2 эпизод") << QStringLiteral(" озвучек");
        QTest::newRow("fractional number") << QByteArray(R"({"number":6.5,"translations":[{}]})")
                                           << QStringLiteral("6.5 эпизод") << QStringLiteral("1 озвучек");
    }
    void episodeRows()
    {
        QFETCH(QByteArray, episode);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        // The row's position counts from 1 in the order received.
        const QJsonArray rows = vokarin::episodeRows(QJsonArray{QJsonObject{}, json(episode)});
        // The empty object in front puts the tested episode at index 1, so its position must be 2;
        // an index counted from 0 would give 1. QCOMPARE leaves the slot on failure, so rows[1] is
        // not read when the size is wrong.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[1][QStringLiteral("position")].toInt(), 2);
        QCOMPARE(rows[1][QStringLiteral("title")].toString(), title);
        QCOMPARE(rows[1][QStringLiteral("detail")].toString(), detail);
    }
};

// The guiless main creates a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestAnimePageText)
#include "tst_animepagetext.moc"
