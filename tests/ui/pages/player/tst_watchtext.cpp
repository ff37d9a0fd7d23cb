// What the player tells the service, the events socket and Discord: the save
// body and the event message as the exact bytes sent, and the presence texts.

#include "ui/pages/player/watchtext.h"

#include <QJsonObject>
#include <QTest>

#include <limits>

using namespace vokarin;

namespace {

// The id is a number here, while the "quotes in a title" row passes it as the string "8" and still
// expects a bare 8 in the output.
const QJsonObject kAnime{{"id", 21}, {"titles", QJsonObject{{"russian", "Ванпанчмен"}}}};
// Only "number" reaches the expected texts. The "ID" value e-3 turns up in none of them, so a body
// that picked the wrong key would fail the comparison.
const QJsonObject kEpisode{{"number", 3}, {"ID", "e-3"}};
// As with the episode, one key is wanted and one is ballast: "title" is expected in the output,
// "note" is not.
const QJsonObject kTranslation{{"title", "AniLibria"}, {"note", "voice"}};
// Forty Cyrillic letters; the first 32 end with "Я".
const QString kLongTitle = QStringLiteral("АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежз");

} // namespace

// Each test slot runs once per row of the slot with the same name plus _data. The functions under
// test take plain JSON values and return text, so no service, socket or Discord client is needed.
class TestWatchText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One set of inputs feeds both texts, which makes their differences visible: the save body
    // calls the episode "number" and carries the duration, while the message calls it "episode"
    // and carries the agent and the title.
    void reports_data()
    {
        QTest::addColumn<QJsonValue>("anime");
        QTest::addColumn<QJsonValue>("episode");
        QTest::addColumn<QJsonValue>("translation");
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("duration");
        QTest::addColumn<QByteArray>("save");
        QTest::addColumn<QByteArray>("message");
        // Stands for a duration that is not known. The last row expects it to be written as 0,
        // since JSON has no way to write NaN.
        const double nan = std::numeric_limits<double>::quiet_NaN();

        // Seconds are rounded, not cut: 754.4 becomes 754 and 1420.5 becomes 1421.
        QTest::newRow("paused at 754.4")
            << QJsonValue(kAnime) << QJsonValue(kEpisode) << QJsonValue(kTranslation) << 754.4 << 1420.5
            << QByteArray("{\"anime_id\":21,\"number\":3,\"translation\":\"AniLibria\","
                          "\"time\":754,\"duration\":1421}")
            << QByteArray("{\"key\":\"send_watch_data\",\"value\":{\"anime_id\":21,"
                          "\"episode\":3,\"translation\":\"AniLibria\",\"time\":754,"
                          "\"agent\":\"Desktop App\",\"anime_title\":\"Ванпанчмен\"}}");
        // The position 12.5 tells rounding halves upward (13) from rounding them to the even
        // number (12). 40.49 lies just under the half and goes down to 40.
        QTest::newRow("halves upward")
            << QJsonValue(kAnime) << QJsonValue(kEpisode) << QJsonValue(kTranslation) << 12.5 << 40.49
            << QByteArray("{\"anime_id\":21,\"number\":3,\"translation\":\"AniLibria\","
                          "\"time\":13,\"duration\":40}")
            << QByteArray("{\"key\":\"send_watch_data\",\"value\":{\"anime_id\":21,"
                          "\"episode\":3,\"translation\":\"AniLibria\",\"time\":13,"
                          "\"agent\":\"Desktop App\",\"anime_title\":\"Ванпанчмен\"}}");
        QTest::newRow("no anime") << QJsonValue() << QJsonValue(kEpisode) << QJsonValue(kTranslation) << 5.0
                                  << 40.0
                                  << QByteArray("{\"anime_id\":0,\"number\":3,\"translation\":\"AniLibria\","
                                                "\"time\":5,\"duration\":40}")
                                  << QByteArray("{\"key\":\"send_watch_data\",\"value\":{\"anime_id\":0,"
                                                "\"episode\":3,\"translation\":\"AniLibria\",\"time\":5,"
                                                "\"agent\":\"Desktop App\",\"anime_title\":\"???\"}}");
        // A missing episode is written as number 0 in both texts and not left out.
        QTest::newRow("no episode") << QJsonValue(kAnime) << QJsonValue() << QJsonValue(kTranslation) << 5.0
                                    << 40.0
                                    << QByteArray(
                                           "{\"anime_id\":21,\"number\":0,\"translation\":\"AniLibria\","
                                           "\"time\":5,\"duration\":40}")
                                    << QByteArray(
                                           "{\"key\":\"send_watch_data\",\"value\":{\"anime_id\":21,"
                                           "\"episode\":0,\"translation\":\"AniLibria\",\"time\":5,"
                                           "\"agent\":\"Desktop App\",\"anime_title\":\"Ванпанчмен\"}}");
        // The translation is the one part whose key disappears when there is no value. Writing
        // null or an empty string instead would break the comparison.
        QTest::newRow("no translation")
            << QJsonValue(kAnime) << QJsonValue(kEpisode) << QJsonValue() << 5.0 << 40.0
            << QByteArray("{\"anime_id\":21,\"number\":3,\"time\":5,\"duration\":40}")
            << QByteArray("{\"key\":\"send_watch_data\",\"value\":{\"anime_id\":21,\"episode\":3,\"time\":5,"
                          "\"agent\":\"Desktop App\",\"anime_title\":\"Ванпанчмен\"}}");
        QTest::newRow("no Russian title")
            << QJsonValue(QJsonObject{{"id", 7}, {"titles", QJsonObject{{"english", "One"}}}})
            << QJsonValue(kEpisode) << QJsonValue(kTranslation) << 5.0 << 40.0
            << QByteArray(
                   "{\"anime_id\":7,\"number\":3,\"translation\":\"AniLibria\",\"time\":5,\"duration\":40}")
            << QByteArray("{\"key\":\"send_watch_data\",\"value\":{\"anime_id\":7,\"episode\":3,"
                          "\"translation\":\"AniLibria\",\"time\":5,\"agent\":\"Desktop "
                          "App\",\"anime_title\":\"???\"}}");
        // Texts from the service are written as JSON strings, not spliced in.
        QTest::newRow("quotes in a title")
            << QJsonValue(
                   QJsonObject{{"id", "8"}, {"titles", QJsonObject{{"russian", "Он сказал \"нет\"\\"}}}})
            << QJsonValue(QJsonObject{{"number", "2"}})
            << QJsonValue(QJsonObject{{"title", "A\",\"time\":1"}}) << 5.0 << nan
            << QByteArray("{\"anime_id\":8,\"number\":2,\"translation\":\"A\\\",\\\"time\\\":1\",\"time\":5,"
                          "\"duration\":0}")
            << QByteArray("{\"key\":\"send_watch_data\",\"value\":{\"anime_id\":8,\"episode\":2,"
                          "\"translation\":\"A\\\",\\\"time\\\":1\",\"time\":5,\"agent\":\"Desktop App\","
                          "\"anime_title\":\"Он сказал \\\"нет\\\"\\\\\"}}");
    }
    void reports()
    {
        QFETCH(QJsonValue, anime);
        QFETCH(QJsonValue, episode);
        QFETCH(QJsonValue, translation);
        QFETCH(double, position);
        QFETCH(double, duration);
        QFETCH(QByteArray, save);
        QFETCH(QByteArray, message);
        // The comparison is on bytes, so key order counts. QJsonObject would write its keys
        // sorted, with "duration" ahead of "number", which is not the order the rows expect.
        QCOMPARE(saveBody(anime, episode, translation, position, duration), save);
        // The message takes no duration, so the NaN of the last row can only affect the save body.
        QCOMPARE(watchMessage(anime, episode, translation, position), message);
    }

    void presence_data()
    {
        QTest::addColumn<QJsonValue>("anime");
        QTest::addColumn<QString>("details");
        // Builds an anime with the given title. The uhd argument defaults to a null QJsonValue,
        // which means "leave the key out".
        const auto anime = [](const QString &title, QJsonValue uhd = {}) {
            QJsonObject a{{"id", 1}, {"titles", QJsonObject{{"russian", title}}}};
            // A plain false is neither null nor undefined, so it is inserted. That keeps "uhd
            // false" a different case from the rows with no such key at all.
            if (!uhd.isUndefined() && !uhd.isNull())
                a.insert("uhd", uhd);
            return QJsonValue(a);
        };
        QTest::newRow("short") << anime("Ванпанчмен") << QStringLiteral("Смотрит Ванпанчмен");
        // Each of these letters is one UTF-16 unit, so left(32) is exactly 32 characters. The cut
        // adds no ellipsis.
        QTest::newRow("40 letters") << anime(kLongTitle) << "Смотрит " + kLongTitle.left(32);
        // The 4K mark is added after the cut and does not count towards the 32 characters.
        QTest::newRow("40 letters in 4K")
            << anime(kLongTitle, true) << "Смотрит " + kLongTitle.left(32) + QStringLiteral(" в 4К");
        QTest::newRow("uhd false") << anime("Ванпанчмен", false) << QStringLiteral("Смотрит Ванпанчмен");
        // A letter outside the basic plane is one character and is never cut
        // in half: 31 letters and the emoji make 32.
        QTest::newRow("emoji at the cut") << anime(kLongTitle.left(31) + QStringLiteral("😀конец"))
                                          << "Смотрит " + kLongTitle.left(31) + QStringLiteral("😀");
        QTest::newRow("no title") << QJsonValue(QJsonObject{{"id", 1}}) << QStringLiteral("Смотрит ");
    }
    void presence()
    {
        QFETCH(QJsonValue, anime);
        QFETCH(QString, details);
        QCOMPARE(watchingDetails(anime), details);
        // The state line depends on the episode and translation alone, so the same text is
        // expected for every row.
        QCOMPARE(watchingState(kEpisode, kTranslation), QStringLiteral("3 серия (AniLibria)"));
    }
};

// A QCoreApplication is enough here, as only strings and JSON are handled; the test runs without a
// display.
QTEST_GUILESS_MAIN(TestWatchText)
#include "tst_watchtext.moc"
