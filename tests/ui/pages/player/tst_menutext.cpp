// The settings menu's rules over records: the upload marks of the episode and
// translation panels, the translation's kind, the marked source of the
// quality page, the speeds as written, episode texts and the keyboard's
// highlight.

#include "ui/pages/player/menutext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace vokarin;

namespace {

// Brackets are put round the text so that a bare null, string or record parses the same way as a
// list: "null" becomes [null], and its first element is the null value. Text that doesn't parse
// gives an undefined value rather than a failure here, so a typo in a row shows up only as a wrong
// result later.
QJsonValue json(const QString &text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(("[" + text + "]").toUtf8());
    return doc.array().first();
}

// Episode 3 of anime 7, the current translation "A".
const QString kEpisode = QString::fromUtf8(R"({"ID": 30, "anime_id": 7, "number": 3, "season": 1})");

// Takes the inside of a record, without braces. The rows join several of these with commas and add
// the list's own brackets.
QString upload(const QString &fields)
{
    return QStringLiteral("{%1}").arg(fields);
}

} // namespace

// Qt Test runs each slot once per row of the slot with the same name plus _data. QFETCH finds a
// column by the variable's name and type, so a column and its variable have to be renamed
// together.
class TestMenuText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Uploads and episode are kept as JSON text and parsed in the test, so a row can hold nulls,
    // missing fields and numbers written as text exactly as they would arrive.
    void episodeMarks_data()
    {
        QTest::addColumn<QString>("uploads");
        QTest::addColumn<QString>("episode");
        QTest::addColumn<QString>("translation");
        QTest::addColumn<QStringList>("marks");

        // These two differ in quality alone and both match kEpisode with translation "A"; the rows
        // below change one thing at a time against them.
        const QString ultra = upload(R"("anime_id": 7, "episode": 3, "translation": "A", "quality": 2160)");
        const QString full = upload(R"("anime_id": 7, "episode": 3, "translation": "A", "quality": 1080)");
        const QStringList both{"4K", "1080p"};

        QTest::newRow("2160 and 1080 of this episode")
            << "[" + ultra + "," + full + "]" << kEpisode << "A" << both;
        // The order of the marks must not follow the order of the uploads.
        QTest::newRow("listed 1080 first: still 4K first")
            << "[" + full + "," + ultra + "]" << kEpisode << "A" << both;
        QTest::newRow("only 2160") << "[" + ultra + "]" << kEpisode << "A" << QStringList{"4K"};
        QTest::newRow("1080 twice: one mark")
            << "[" + full + "," + full + "]" << kEpisode << "A" << QStringList{"1080p"};
        QTest::newRow("a fractionless 2160.0")
            << "[" + upload(R"("anime_id": 7, "episode": 3, "translation": "A", "quality": 2160.0)") + "]"
            << kEpisode << "A" << QStringList{"4K"};
        QTest::newRow("other translation")
            << "[" + ultra + "," + full + "]" << kEpisode << "B" << QStringList();
        // Titles are compared exactly: "a" is not "A".
        QTest::newRow("translation differs in letter case")
            << "[" + ultra + "]" << kEpisode << "a" << QStringList();
        QTest::newRow("other episode") << "[" + ultra + "]"
                                       << R"({"ID": 40, "anime_id": 7, "number": 4})"
                                       << "A" << QStringList();
        QTest::newRow("other anime") << "[" + ultra + "]"
                                     << R"({"ID": 30, "anime_id": 8, "number": 3})"
                                     << "A" << QStringList();
        // A quality must equal 2160 or 1080 to give a mark; 1440 is not rounded to either
        // neighbour.
        QTest::newRow("other qualities")
            << "[" + upload(R"("anime_id": 7, "episode": 3, "translation": "A", "quality": 720)") + "," +
                   upload(R"("anime_id": 7, "episode": 3, "translation": "A", "quality": 1440)") + "," +
                   upload(R"("anime_id": 7, "episode": 3, "translation": "A", "quality": 576)") + "]"
            << kEpisode << "A" << QStringList();
        // Numbers as text are the same numbers.
        QTest::newRow("quality as text")
            << "[" + upload(R"("anime_id": 7, "episode": 3, "translation": "A", "quality": "2160")") + "]"
            << kEpisode << "A" << QStringList{"4K"};
        QTest::newRow("episode number as text")
            << "[" + upload(R"("anime_id": 7, "episode": "3", "translation": "A", "quality": 2160)") + "]"
            << kEpisode << "A" << QStringList{"4K"};
        QTest::newRow("anime id as text")
            << "[" + upload(R"("anime_id": "7", "episode": 3, "translation": "A", "quality": "1080")") + "]"
            << kEpisode << "A" << QStringList{"1080p"};
        // Neither "three" nor "4K" converts to a number, and a quality that happens to read like
        // the mark's own text must not pass for 2160.
        QTest::newRow("text that is no number")
            << "[" + upload(R"("anime_id": 7, "episode": "three", "translation": "A", "quality": "4K")") + "]"
            << kEpisode << "A" << QStringList();
        // A missing anime_id is not a wildcard here, unlike in translationMarks, where an upload
        // without one still counts.
        QTest::newRow("upload without anime_id")
            << "[" + upload(R"("episode": 3, "translation": "A", "quality": 2160)") + "]" << kEpisode << "A"
            << QStringList();
        // Two missing ids must not count as equal, although every other field matches.
        QTest::newRow("neither has anime_id")
            << "[" + upload(R"("episode": 3, "translation": "A", "quality": 2160)") + "]"
            << R"({"ID": 30, "number": 3})"
            << "A" << QStringList();
        QTest::newRow("neither has a number")
            << "[" + upload(R"("anime_id": 7, "translation": "A", "quality": 2160)") + "]"
            << R"({"ID": 30, "anime_id": 7})"
            << "A" << QStringList();
        // Reading null as 0 on both sides would make 0 equal 0 and wrongly give "4K", so the
        // presence of a number has to be checked before the values are compared.
        QTest::newRow("both numbers null")
            << "[" + upload(R"("anime_id": 7, "episode": null, "translation": "A", "quality": 2160)") + "]"
            << R"({"ID": 30, "anime_id": 7, "number": null})"
            << "A" << QStringList();
        // A missing translation reads as empty text, which would equal the empty current title;
        // the row expects no mark for that pair.
        QTest::newRow("upload without translation, no current title")
            << "[" + upload(R"("anime_id": 7, "episode": 3, "quality": 2160)") + "]" << kEpisode << ""
            << QStringList();
        // Elements that are not records must be passed over, even a bare 2160 or "4K".
        QTest::newRow("entries without fields, and not records")
            << R"([{}, null, 2160, "4K", []])" << kEpisode << "A" << QStringList();
        QTest::newRow("no uploads") << "[]" << kEpisode << "A" << QStringList();
    }

    void episodeMarks()
    {
        QFETCH(QString, uploads);
        QFETCH(QString, episode);
        QFETCH(QString, translation);
        QFETCH(QStringList, marks);
        const QJsonArray list = json(uploads).toArray();
        // The slot has the same name as the function it tests and hides it inside the class, so
        // the vokarin:: prefix is needed despite the using directive. The same holds for
        // translationMarks, translationKind and markedSource below.
        QCOMPARE(vokarin::episodeMarks(list, json(episode), translation), marks);
        // The panel reads a narrowed list; it must mark the same.
        QCOMPARE(vokarin::episodeMarks(markingUploads(list, translation), json(episode), translation), marks);
    }

    void translationMarks_data()
    {
        QTest::addColumn<QString>("uploads");
        QTest::addColumn<QString>("translation");
        QTest::addColumn<QStringList>("marks");

        // One list serves nearly all the rows, with each title standing for one case. For "A" the
        // 1080 comes from episode 1 and the 2160 from episode 9, and the marks of both are
        // gathered, 4K first although it is listed second.
        const QString uploads = QString::fromUtf8(R"([
            {"anime_id": 7, "episode": 1, "translation": "A", "quality": 1080},
            {"anime_id": 7, "episode": 9, "translation": "A", "quality": 2160},
            {"anime_id": 7, "episode": 2, "translation": "B", "quality": 1080},
            {"anime_id": 7, "episode": 2, "translation": "C", "quality": 1440},
            {"episode": 5, "translation": "D", "quality": 2160},
            {"translation": "E", "quality": "1080"}])");
        QTest::newRow("2160 of one episode, 1080 of another")
            << uploads << R"({"title": "A"})" << QStringList{"4K", "1080p"};
        QTest::newRow("1080 only") << uploads << R"({"title": "B", "note": "subtitles"})"
                                   << QStringList{"1080p"};
        QTest::newRow("1440 marks nothing") << uploads << R"({"title": "C"})" << QStringList();
        QTest::newRow("any episode, even without anime_id")
            << uploads << R"({"title": "D"})" << QStringList{"4K"};
        QTest::newRow("quality as text") << uploads << R"({"title": "E"})" << QStringList{"1080p"};
        QTest::newRow("a title no upload has") << uploads << R"({"title": "F"})" << QStringList();
        // A record without a title must match nothing, just like a title that no upload has.
        QTest::newRow("no title") << uploads << R"({"note": "subtitles"})" << QStringList();
        QTest::newRow("a failed list") << "[]"
                                       << R"({"title": "A"})" << QStringList();
    }

    void translationMarks()
    {
        QFETCH(QString, uploads);
        QFETCH(QString, translation);
        QFETCH(QStringList, marks);
        QCOMPARE(vokarin::translationMarks(json(uploads).toArray(), json(translation)), marks);
    }

    // Exactly the text "subtitles" in the note gives "Субтитры"; everything else, including a
    // missing note or a wrong type, falls back to "Озвучка".
    void translationKind_data()
    {
        QTest::addColumn<QString>("translation");
        QTest::addColumn<QString>("kind");
        QTest::newRow("subtitles") << R"({"title": "A", "note": "subtitles"})"
                                   << "Субтитры";
        QTest::newRow("no note") << R"({"title": "A"})"
                                 << "Озвучка";
        QTest::newRow("voice") << R"({"title": "A", "note": "voice"})"
                               << "Озвучка";
        QTest::newRow("other letter case") << R"({"title": "A", "note": "Subtitles"})"
                                           << "Озвучка";
        QTest::newRow("null note") << R"({"title": "A", "note": null})"
                                   << "Озвучка";
        QTest::newRow("not text") << R"({"title": "A", "note": 1})"
                                  << "Озвучка";
        // The value is the bare string, not a record with a note, so it takes the fallback as
        // well.
        QTest::newRow("not a record") << R"("subtitles")"
                                      << "Озвучка";
    }

    void translationKind()
    {
        QFETCH(QString, translation);
        QFETCH(QString, kind);
        QCOMPARE(vokarin::translationKind(json(translation)), kind);
    }

    // The result is an index into the sources, or -1 when none is marked.
    void markedSource_data()
    {
        QTest::addColumn<QString>("sources");
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("marked");
        // Highest first, as stored; two sources share 1080. (No "//" in raw
        // strings: moc would read the rest of the line as a comment.)
        const QString sources = QString::fromUtf8(R"([
            {"quality": 2160, "src": "a-2160.m3u8"},
            {"quality": 1080, "src": "a-1080.m3u8"},
            {"quality": 1080, "src": "b-1080.m3u8"},
            {"quality": 720}])");
        // Quality alone would stop at index 1, the first 1080; the src picks index 2.
        QTest::newRow("second of one quality")
            << sources << R"({"quality": 1080, "src": "b-1080.m3u8"})" << 2;
        QTest::newRow("first of one quality") << sources << R"({"quality": 1080, "src": "a-1080.m3u8"})" << 1;
        // An equal quality is not enough: with a src that no source has, nothing is marked.
        QTest::newRow("same quality, src of none")
            << sources << R"({"quality": 1080, "src": "c-1080.m3u8"})" << -1;
        QTest::newRow("src only") << sources << R"({"src": "a-2160.m3u8"})" << 0;
        // Source 3 has the same quality and also lacks a src, but two missing addresses must not
        // count as a match.
        QTest::newRow("current without src, a source without src") << sources << R"({"quality": 720})" << -1;
        QTest::newRow("no current quality") << sources << "null" << -1;
        QTest::newRow("no sources") << "[]"
                                    << R"({"quality": 1080, "src": "a-1080.m3u8"})" << -1;
    }

    void markedSource()
    {
        QFETCH(QString, sources);
        QFETCH(QString, current);
        QFETCH(int, marked);
        QCOMPARE(vokarin::markedSource(json(sources).toArray(), json(current)), marked);
    }

    // Pins the values, their order and their spelling together, so a change to menuSpeeds has to
    // be made here too.
    void speeds()
    {
        QStringList written;
        for (const double speed : menuSpeeds)
            written << speedText(speed);
        // The parentheses keep the commas of the braced list from being read as separate macro
        // arguments.
        QCOMPARE(written, (QStringList{"0.25", "0.5", "1", "1.25", "1.5", "2"}));
    }

    void episodeTexts_data()
    {
        QTest::addColumn<QString>("episode");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("season");
        QTest::newRow("numbers") << kEpisode << "3 эпизод"
                                 << "1 сезон";
        QTest::newRow("text") << R"({"number": "12", "season": "2"})"
                              << "12 эпизод"
                              << "2 сезон";
        // Without a season the text is empty, not the word "сезон" on its own.
        QTest::newRow("no season") << R"({"number": 1})"
                                   << "1 эпизод"
                                   << "";
        // General formatting of a double with six digits would write 1000000 as 1e+06.
        QTest::newRow("large numbers stay whole") << R"({"number": 1000000, "season": 2024})"
                                                  << "1000000 эпизод"
                                                  << "2024 сезон";
    }

    void episodeTexts()
    {
        QFETCH(QString, episode);
        QFETCH(QString, title);
        QFETCH(QString, season);
        QCOMPARE(episodeTitle(json(episode)), title);
        QCOMPARE(seasonText(json(episode)), season);
    }

    // In current and marked, -1 means no entry; step is 1 for down and -1 for up.
    void highlight_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("marked");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("moved");
        // With no highlight yet, the first press lands on the marked entry itself, 4, and not one
        // step past it.
        QTest::newRow("first press starts at the marked entry") << -1 << 7 << 4 << 1 << 4;
        QTest::newRow("also going up") << -1 << 7 << 4 << -1 << 4;
        QTest::newRow("nothing marked, down: the first") << -1 << 7 << -1 << 1 << 0;
        // Going up enters the list from its end: count - 1 = 6.
        QTest::newRow("nothing marked, up: the last") << -1 << 7 << -1 << -1 << 6;
        QTest::newRow("down") << 2 << 7 << 4 << 1 << 3;
        QTest::newRow("up") << 2 << 7 << 4 << -1 << 1;
        // The highlight stays at the last index, 6, and does not wrap round to 0.
        QTest::newRow("stops at the end") << 6 << 7 << 4 << 1 << 6;
        QTest::newRow("stops at the start") << 0 << 7 << 4 << -1 << 0;
        // Index 9 no longer exists among 3 entries, so it counts as no highlight: down starts at 0
        // instead of being clamped to 2.
        QTest::newRow("list shrank under it") << 9 << 3 << -1 << 1 << 0;
        QTest::newRow("no entries") << -1 << 0 << -1 << 1 << -1;
    }

    void highlight()
    {
        QFETCH(int, current);
        QFETCH(int, count);
        QFETCH(int, marked);
        QFETCH(int, step);
        QFETCH(int, moved);
        QCOMPARE(movedHighlight(current, count, marked, step), moved);
    }
};

// No application object is created, which is enough for functions over plain values; a test that
// needs an event loop would need a different main macro.
QTEST_APPLESS_MAIN(TestMenuText)
#include "tst_menutext.moc"
