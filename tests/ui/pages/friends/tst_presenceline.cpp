// The presence line of a user row, from the records the service keeps, and
// the row's other texts.

#include "ui/pages/usertext.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QUrl>

namespace {

// Passed to presenceLine as the current time, so record ages are exact and the 30 and 31 second
// rows cannot drift with the real clock.
constexpr qint64 kNow = 1'765'000'000;

// A record as the events channel keeps it, updated `age` seconds before now.
QJsonObject record(const QString &username, qint64 age,
                   const QString &title = QStringLiteral("Небесный клинок"), int episode = 3, int time = 754)
{
    // The default time of 754 seconds is 12 * 60 + 34, which is where the 12:34 in the expected
    // lines comes from. A changed default here changes the texts expected below.
    return QJsonObject{{"username", username},
                       {"anime_id", 4007},
                       {"anime_title", title},
                       {"episode", episode},
                       {"translation", "AniDUB"},
                       {"time", time},
                       {"updated_at", double(kNow - age)}};
}

// The object is taken by value, so the removal touches only this copy and calls can be nested
// around record().
QJsonObject without(QJsonObject object, const QString &field)
{
    object.remove(field);
    return object;
}

// Replaces the field if it is already there, since QJsonObject::insert overwrites an existing key.
// The rows use this to give updated_at a value that record() cannot produce.
QJsonObject with(QJsonObject object, const QString &field, const QJsonValue &value)
{
    object.insert(field, value);
    return object;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs each test once per row of the
// slot with the same name plus _data. Those name pairs must stay in step. No state is shared
// between rows.
class TestPresenceLine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void line_data()
    {
        // Column names and types must match the QFETCH calls in line(), because they are looked up
        // by name at run time.
        QTest::addColumn<QJsonArray>("records");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("line");
        const QString kira = QStringLiteral("kira");
        const QString watching = QStringLiteral("смотрит Небесный клинок, 3 серия, AniDUB, 12:34");

        QTest::newRow("10 s old") << QJsonArray{record(kira, 10)} << kira << watching;
        // The limit is inclusive: at 30 seconds the title is still shown, and from 31 the line
        // falls back to the short online text.
        QTest::newRow("exactly 30 s old") << QJsonArray{record(kira, 30)} << kira << watching;
        QTest::newRow("31 s old") << QJsonArray{record(kira, 31)} << kira << QStringLiteral("онлайн");
        // An empty line means nothing is known of the user, which differs from the online text.
        // QString compares null and empty as equal, so either result passes.
        QTest::newRow("no records") << QJsonArray{} << kira << QString();
        QTest::newRow("only another user's")
            << QJsonArray{record(QStringLiteral("ayane"), 5)} << kira << QString();
        QTest::newRow("newest decides: old after new")
            << QJsonArray{record(kira, 5, QStringLiteral("Новое"), 1, 0), record(kira, 600)} << kira
            << QStringLiteral("смотрит Новое, 1 серия, AniDUB, 00:00");
        // The newest record sits in the middle, so taking the first or the last would be wrong.
        // Its age of 45 is over 30, hence no title.
        QTest::newRow("newest decides: it is old")
            << QJsonArray{record(kira, 5000), record(kira, 45), record(kira, 900)} << kira
            << QStringLiteral("онлайн");
        // 100 > 99 as numbers, not as texts ("100" < "99").
        QTest::newRow("times compared as numbers")
            << QJsonArray{with(record(kira, 0, QStringLiteral("Девяносто девять")), "updated_at", 99),
                          with(record(kira, 0, QStringLiteral("Сто")), "updated_at", 100)}
            << kira << QStringLiteral("онлайн");
        // Were the name ignored, the record 1 second old would win and a title would appear. The
        // user's own is 100 seconds old.
        QTest::newRow("another user's newer record is not this one's")
            << QJsonArray{record(kira, 100), record(QStringLiteral("ayane"), 1)} << kira
            << QStringLiteral("онлайн");
        // A null name lifts the filter, so the newest record of the whole array decides.
        QTest::newRow("all users when no name is given")
            << QJsonArray{record(kira, 100), record(QStringLiteral("ayane"), 1, QStringLiteral("Её"))}
            << QString() << QStringLiteral("смотрит Её, 3 серия, AniDUB, 12:34");
        QTest::newRow("missing time counts as 0")
            << QJsonArray{without(record(kira, 2), "time")} << kira
            << QStringLiteral("смотрит Небесный клинок, 3 серия, AniDUB, 00:00");
        // 3725 is 3600 + 2 * 60 + 5, so an hours part appears, padded to two digits like the
        // others.
        QTest::newRow("over an hour in")
            << QJsonArray{record(kira, 2, QStringLiteral("Фильм"), 1, 3725)} << kira
            << QStringLiteral("смотрит Фильм, 1 серия, AniDUB, 01:02:05");
        QTest::newRow("missing updated_at cannot be dated")
            << QJsonArray{without(record(kira, 2), "updated_at")} << kira << QString();
        // If the undated record counted as current, its title would be shown. Passing it over
        // leaves the one 40 seconds old, past the limit.
        QTest::newRow("the dated record is used")
            << QJsonArray{without(record(kira, 2, QStringLiteral("Без даты")), "updated_at"),
                          record(kira, 40)}
            << kira << QStringLiteral("онлайн");
        QTest::newRow("updated_at as numeric text")
            << QJsonArray{with(record(kira, 0), "updated_at", QString::number(kNow - 8))} << kira << watching;
        // The bare text equals the username, yet only an object can match. The other entries must
        // be skipped without ending the search.
        QTest::newRow("entries that are not records")
            << QJsonArray{QJsonValue(), 5, QStringLiteral("kira"), QJsonArray{}, record(kira, 3)} << kira
            << watching;
    }
    void line()
    {
        QFETCH(QJsonArray, records);
        QFETCH(QString, username);
        QFETCH(QString, line);
        QCOMPARE(vokarin::presenceLine(records, kNow, username), line);
    }

    void levelTag_data()
    {
        // QJsonValue rather than QJsonObject, so that a row can also pass something that is no
        // record.
        QTest::addColumn<QJsonValue>("user");
        QTest::addColumn<QString>("tag");
        QTest::newRow("number") << QJsonValue(QJsonObject{{"level", 12}}) << QStringLiteral("12 уровень");
        // Zero is a real level and gets a tag, unlike a missing field, which gives an empty one.
        QTest::newRow("zero") << QJsonValue(QJsonObject{{"level", 0}}) << QStringLiteral("0 уровень");
        QTest::newRow("text") << QJsonValue(QJsonObject{{"level", "7"}}) << QStringLiteral("7 уровень");
        QTest::newRow("missing") << QJsonValue(QJsonObject{{"username", "x"}}) << QString();
        QTest::newRow("not a record") << QJsonValue(QStringLiteral("x")) << QString();
    }
    void levelTag()
    {
        QFETCH(QJsonValue, user);
        QFETCH(QString, tag);
        QCOMPARE(vokarin::levelTag(user), tag);
    }

    void avatarUnderTheMediaBase_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("url");
        QTest::newRow("plain") << QStringLiteral("kira")
                               << QStringLiteral("http://127.0.0.1:9/media/user/kira/60");
        // A raw slash would split the name into two path segments, so it must arrive as %2F.
        QTest::newRow("slash") << QStringLiteral("slash/user")
                               << QStringLiteral("http://127.0.0.1:9/media/user/slash%2Fuser/60");
        // Left raw, the question mark would start the query and cut off the rest of the path.
        QTest::newRow("question mark")
            << QStringLiteral("what?user") << QStringLiteral("http://127.0.0.1:9/media/user/what%3Fuser/60");
        QTest::newRow("no name") << QString() << QString();
    }
    void avatarUnderTheMediaBase()
    {
        QFETCH(QString, username);
        QFETCH(QString, url);
        // A null name stands for a record with no username field at all, not one with an empty
        // name. The expected result is then an empty URL.
        const QJsonObject user =
            username.isNull() ? QJsonObject{{"id", 1}} : QJsonObject{{"username", username}};
        // FullyEncoded keeps the percent escapes in the compared text, so the rows check the
        // escaping itself.
        QCOMPARE(vokarin::avatarUrl(QUrl(QStringLiteral("http://127.0.0.1:9/")), user)
                     .toString(QUrl::FullyEncoded),
                 url);
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestPresenceLine)
#include "tst_presenceline.moc"
