// The player's rules over records: numbers as the player reads them, the
// next episode, the default episode and resume time of a save, the footer's
// time, the settings button's badge, the timeline label and the hotkeys.

#include "ui/pages/player/playertext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace vokarin;

namespace {

QJsonValue json(const char *text)
{
    // Qt's parser wants an array or an object at the top level, so the text is wrapped in a list
    // and its first element taken: null becomes [null] and gives a null value. Text that does not
    // parse gives an empty array, whose first() is undefined, so a typo in a row reads as a
    // missing record.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + text + "]");
    return doc.array().first();
}

// Episodes of anime 7: 1 (A, B), 2 (A, and an item with a bare title that is
// not a translation), 3 (B), 5 (A, B); the list ends with a record that is
// not an object.
const char *const kEpisodes = R"([
    {"anime_id": 7, "number": 1, "translations": [{"translation": {"title": "A"}}, {"translation": {"title": "B"}}]},
    {"anime_id": 7, "number": 2, "translations": [{"translation": {"title": "A"}}, {"title": "B"}]},
    {"anime_id": 7, "number": 3, "translations": [{"id": 1, "translation": {"title": "B"}}]},
    {"anime_id": 7, "number": 5, "translations": [{"translation": {"title": "A"}}, {"translation": {"title": "B"}}]},
    "junk"])";

} // namespace

// Each rule has a pair of slots: the one ending in _data fills a table, and QTest runs its partner
// once for each row. Records are written in the rows as JSON text, turned into values by json()
// and handed to the rule, whose answer is compared with the last column. The rules are plain
// functions over values, so rows share no state and may run in any order.
class TestPlayerText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void numbers_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<double>("number");
        QTest::newRow("number") << "12.5" << 12.5;
        // The escaped quotes belong to the JSON, so the rule receives a string and not a number.
        QTest::newRow("text holding a number") << "\"17\"" << 17.0;
        QTest::newRow("text with spaces") << "\" 3 \"" << 3.0;
        QTest::newRow("words") << "\"abc\"" << 0.0;
        QTest::newRow("empty text") << "\"\"" << 0.0;
        QTest::newRow("null") << "null" << 0.0;
        // Only numbers and numeric text count: true does not read as 1, nor does the list [4]
        // below read as 4.
        QTest::newRow("true") << "true" << 0.0;
        QTest::newRow("object") << "{\"a\": 1}" << 0.0;
        QTest::newRow("list") << "[4]" << 0.0;
    }
    void numbers()
    {
        QFETCH(QString, value);
        QFETCH(double, number);
        // The temporary byte array lives until the end of the whole expression, so the pointer
        // stays valid while json() reads it.
        QCOMPARE(numberOf(json(value.toUtf8().constData())), number);
    }

    void nextEpisodes_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("translation");
        // Episode numbers in the list start at 1, which leaves 0 free to mean that nothing was
        // found.
        QTest::addColumn<int>("next"); // 0: none
        QTest::newRow("next has the translation") << R"({"number": 1})"
                                                  << "A" << 2;
        // The number after 2 is 3, which has only B. The answer is none even though episode 5 has
        // A: the search does not skip ahead.
        QTest::newRow("next lacks it, a later one has it") << R"({"number": 2})"
                                                           << "A" << 0;
        // Episode 2 does hold an item titled "B", but the title is not inside a "translation"
        // record, so it is no match.
        QTest::newRow("next lacks the other (a bare title does not count)") << R"({"number": 1})"
                                                                            << "B" << 0;
        // The text "2" is read as a number first, and 2 + 1 finds episode 3, which has B.
        QTest::newRow("number as text") << R"({"number": "2"})"
                                        << "B" << 3;
        // The next number is 3 + 1 = 4, which the list lacks. Episode 5 has B but is not taken for
        // the next one.
        QTest::newRow("gap in numbers") << R"({"number": 3})"
                                        << "B" << 0;
        // A missing record reads as number 0, so the next is 1, the first episode.
        QTest::newRow("no current episode counts as 0") << "null"
                                                        << "A" << 1;
        QTest::newRow("the last") << R"({"number": 5})"
                                  << "A" << 0;
        QTest::newRow("no translation title") << R"({"number": 1})"
                                              << "" << 0;
    }
    void nextEpisodes()
    {
        QFETCH(QString, current);
        QFETCH(QString, translation);
        QFETCH(int, next);
        // The list also ends in a plain string, so every row checks that a record of the wrong
        // type is tolerated.
        const QJsonValue found =
            nextEpisode(json(current.toUtf8().constData()), json(kEpisodes).toArray(), translation);
        QCOMPARE(found.isObject() ? found[QStringLiteral("number")].toInt() : 0, next);
    }

    void defaultEpisodes_data()
    {
        QTest::addColumn<QString>("save");
        QTest::addColumn<int>("episode"); // 0: none chosen
        QTest::newRow("no save: the first") << "null" << 1;
        QTest::newRow("save of this anime") << R"({"animeId": 7, "episode": 3, "time": 10})" << 3;
        QTest::newRow("numbers as text") << R"({"animeId": "7", "episode": "2"})" << 2;
        // A save of another anime is ignored and the first episode chosen. This differs from the
        // row below, where the save is of this anime but its episode is missing, and nothing is
        // chosen.
        QTest::newRow("save of another anime: the first") << R"({"animeId": 8, "episode": 3})" << 1;
        QTest::newRow("saved episode missing: none") << R"({"animeId": 7, "episode": 4})" << 0;
        // "x" reads as 0, and no episode has that number, so this ends like a missing episode.
        QTest::newRow("episode not a number reads 0: none") << R"({"animeId": 7, "episode": "x"})" << 0;
    }
    void defaultEpisodes()
    {
        QFETCH(QString, save);
        QFETCH(int, episode);
        const QJsonValue anime = json(R"({"id": 7})");
        const QJsonValue chosen =
            defaultEpisode(json(kEpisodes).toArray(), anime, json(save.toUtf8().constData()));
        QCOMPARE(chosen.isObject() ? chosen[QStringLiteral("number")].toInt() : 0, episode);
        // With no episodes there is not even a first one to fall back on, and the answer must be
        // null itself.
        QVERIFY(defaultEpisode({}, anime, QJsonValue()).isNull());
    }

    void resumeTimes_data()
    {
        QTest::addColumn<QString>("save");
        QTest::addColumn<int>("episode");
        // A time of 0 is a valid answer, so the absence of a resume needs a value outside the
        // range.
        QTest::addColumn<double>("time"); // -1: no resume
        QTest::newRow("this episode") << R"({"animeId": 7, "episode": 3, "time": 95.5})" << 3 << 95.5;
        QTest::newRow("another episode starts at 0")
            << R"({"animeId": 7, "episode": 3, "time": 95})" << 4 << -1.0;
        QTest::newRow("another anime") << R"({"animeId": 9, "episode": 3, "time": 95})" << 3 << -1.0;
        // The save does match this episode, so there is a resume, and an unreadable time counts as
        // 0. That is a different answer from -1, where the save does not apply at all.
        QTest::newRow("time not a number") << R"({"animeId": 7, "episode": 3, "time": "soon"})" << 3 << 0.0;
        QTest::newRow("no time") << R"({"animeId": 7, "episode": 3})" << 3 << 0.0;
        QTest::newRow("no save") << "null" << 3 << -1.0;
    }
    void resumeTimes()
    {
        QFETCH(QString, save);
        QFETCH(int, episode);
        QFETCH(double, time);
        const auto resume = resumeTime(json(save.toUtf8().constData()), json(R"({"id": 7})"),
                                       QJsonObject{{QStringLiteral("number"), episode}});
        // The rule returns an optional; an empty one becomes the -1 of the table.
        QCOMPARE(resume.value_or(-1), time);
    }

    void timeTexts_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("duration");
        QTest::addColumn<bool>("buffering");
        QTest::addColumn<QString>("text");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // Both parts are rounded to whole seconds: 754.4 gives 754, or 12 min 34 s, and 1440.5
        // gives 1441, or 24 min 1 s.
        QTest::newRow("playing") << 754.4 << 1440.5 << false << "12:34/24:01";
        // 59.5 rounds to 60 before it is split, so it reads 01:00 and not 00:60.
        QTest::newRow("halves round up") << 0.5 << 59.5 << false << "00:01/01:00";
        QTest::newRow("buffering") << 10.0 << 100.0 << true << "загрузка...";
        // A position of exactly 0 counts as not started yet, even with a known duration and no
        // buffering.
        QTest::newRow("position 0") << 0.0 << 100.0 << false << "загрузка...";
        QTest::newRow("duration unknown") << 10.0 << nan << false << "загрузка...";
        QTest::newRow("duration 0") << 10.0 << 0.0 << false << "загрузка...";
    }
    void timeTexts()
    {
        QFETCH(double, position);
        QFETCH(double, duration);
        QFETCH(bool, buffering);
        QFETCH(QString, text);
        QCOMPARE(playerTimeText(position, duration, buffering), text);
    }

    void badges_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("badge");
        QTest::newRow("720") << R"({"quality": 720})"
                             << "HD";
        QTest::newRow("1080") << R"({"quality": 1080})"
                              << "HD";
        QTest::newRow("2160") << R"({"quality": 2160})"
                              << "4K";
        // 1440 lies between two qualities that have a badge and has none itself, so the badge goes
        // by particular values and not by a threshold.
        QTest::newRow("1440") << R"({"quality": 1440})"
                              << "";
        QTest::newRow("480") << R"({"quality": 480})"
                             << "";
        QTest::newRow("none") << "null"
                              << "";
    }
    void badges()
    {
        QFETCH(QString, source);
        QFETCH(QString, badge);
        QCOMPARE(qualityBadge(json(source.toUtf8().constData())), badge);
    }

    void timelineLabels_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("label");
        QTest::newRow("outside") << 5.0 << "00:05";
        // The time is rounded before it is compared: 9.6 becomes 10, the start of the moment,
        // although the raw value lies before it.
        QTest::newRow("at the start of a moment") << 9.6 << "00:10 (opening)";
        // The end belongs to the moment, so 40 is still inside, while 40.6 in the next row rounds
        // to 41 and is outside.
        QTest::newRow("at its end") << 40.0 << "00:40 (opening)";
        QTest::newRow("just after") << 40.6 << "00:41";
        QTest::newRow("second moment") << 90.0 << "01:30 (ending)";
    }
    void timelineLabels()
    {
        QFETCH(double, seconds);
        QFETCH(QString, label);
        // The bare 7 is not a record and has to be passed over, and the second moment's end is
        // given as text, which must still read as 100.
        const QJsonValue skips = json(R"([{"from": 10, "to": 40, "momentType": "opening"}, 7,
                                         {"from": 85, "to": "100", "momentType": "ending"}])");
        QCOMPARE(timelineLabel(seconds, skips), label);
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        // Actions travel through the table as int, so the enum needs no registration with Qt's
        // type system.
        QTest::addColumn<int>("action");
        QTest::newRow("f") << int(Qt::Key_F) << "f" << int(PlayerKey::ToggleFullscreen);
        QTest::newRow("F with Caps Lock") << int(Qt::Key_F) << "F" << int(PlayerKey::ToggleFullscreen);
        // On a Russian layout the same physical key reports the code 0x0410 and types "а"; it has
        // to work like F, in either case.
        QTest::newRow("Russian а") << 0x0410 << "а" << int(PlayerKey::ToggleFullscreen);
        QTest::newRow("Russian А with Caps Lock") << 0x0410 << "А" << int(PlayerKey::ToggleFullscreen);
        QTest::newRow("m") << int(Qt::Key_M) << "m" << int(PlayerKey::Mute);
        QTest::newRow("Escape") << int(Qt::Key_Escape) << "\x1b" << int(PlayerKey::LeaveFullscreen);
        QTest::newRow("Space") << int(Qt::Key_Space) << " " << int(PlayerKey::TogglePlay);
        // Arrows type no text, so they can only be recognised by their key code.
        QTest::newRow("Left") << int(Qt::Key_Left) << "" << int(PlayerKey::Back);
        QTest::newRow("Right") << int(Qt::Key_Right) << "" << int(PlayerKey::Forward);
        QTest::newRow("Up") << int(Qt::Key_Up) << "" << int(PlayerKey::VolumeUp);
        QTest::newRow("Down") << int(Qt::Key_Down) << "" << int(PlayerKey::VolumeDown);
        QTest::newRow("other letter") << int(Qt::Key_Q) << "q" << int(PlayerKey::None);
        // The code is that of M, but the character typed is "ь", and the character decides: no
        // mute.
        QTest::newRow("Russian ь on the m key") << int(Qt::Key_M) << "ь" << int(PlayerKey::None);
        // Enter has no action in this table, which leaves it free for whatever is open over the
        // video.
        QTest::newRow("Enter") << int(Qt::Key_Return) << "\r" << int(PlayerKey::None);
    }
    void keys()
    {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(int, action);
        QCOMPARE(int(playerKey(key, text)), action);
    }
};

// Runs without an application object, which is enough for functions over plain values; a test that
// needs an event loop or a window would need another main.
QTEST_APPLESS_MAIN(TestPlayerText)
#include "tst_playertext.moc"
