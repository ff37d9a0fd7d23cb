/*
 * Checks how one anime record turns into the parts of a card (description, picture, tags, title
 * and page properties) and how the window width decides the number and size of cards. JSON text is
 * parsed into an object, passed to one helper, and the result is compared as a string, a number or
 * a small object. Tag lists are first flattened into one string so that order, text and colours
 * are checked together. The column test also ties columnsForWidth to firstCards, which must agree
 * on how many cards fill two rows.
 */
#include "ui/pages/animetext.h"

#include <QJsonDocument>
#include <QTest>

using namespace vokarin;

namespace {
// Text that is not a JSON object gives an empty object, so the helper then sees a record with its
// fields missing.
QJsonObject record(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}
} // namespace

class TestAnimeText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The expected texts fit one pass from left to right: a complete [[name]] keeps its name,
    // otherwise [...] up to the next closing bracket is removed with its content, and a bracket
    // left without a partner is dropped alone.
    void cleansDescriptions_data()
    {
        QTest::addColumn<QJsonValue>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing") << QJsonValue() << QString();
        QTest::newRow("empty") << QJsonValue(QString()) << QString();
        // A number is not converted to "5"; anything but a string counts as no description.
        QTest::newRow("not text") << QJsonValue(5) << QString();
        QTest::newRow("plain") << QJsonValue(QStringLiteral("Просто текст"))
                               << QStringLiteral("Просто текст");
        QTest::newRow("double brackets keep the name")
            << QJsonValue(QStringLiteral("Герой [[Эрен Йегер]] идёт"))
            << QStringLiteral("Герой Эрен Йегер идёт");
        QTest::newRow("tags around a word")
            << QJsonValue(QStringLiteral("[character=123]Микаса[/character] рядом"))
            << QStringLiteral("Микаса рядом");
        QTest::newRow("name and tagged word")
            << QJsonValue(QStringLiteral("[[Эрен]] и [i]слово[/i]")) << QStringLiteral("Эрен и слово");
        // With a single closing bracket there is no double pair, so "[[b]" goes as one tag and
        // takes the "b" with it.
        QTest::newRow("double opening closed by single")
            << QJsonValue(QStringLiteral("a[[b]c")) << QStringLiteral("ac");
        // Without a closing bracket just the bracket itself goes; the text after it must not be
        // swallowed.
        QTest::newRow("lone opening") << QJsonValue(QStringLiteral("a[b")) << QStringLiteral("ab");
        QTest::newRow("lone closing") << QJsonValue(QStringLiteral("a]b")) << QStringLiteral("ab");
        QTest::newRow("double closing only") << QJsonValue(QStringLiteral("a]]b")) << QStringLiteral("ab");
        QTest::newRow("empty double") << QJsonValue(QStringLiteral("a[[]]b")) << QStringLiteral("ab");
        QTest::newRow("empty single") << QJsonValue(QStringLiteral("a[]b")) << QStringLiteral("ab");
        // "[[a]b]]": not a double pair; "[[a]" goes as a tag, "b" stays, "]]" are lone.
        QTest::newRow("broken double") << QJsonValue(QStringLiteral("[[a]b]]")) << QStringLiteral("b");
        // A kept name is copied without a second look: its inner "[" survives here, while the lone
        // one in "a[b" is removed. Cleaning the result again would break this row.
        QTest::newRow("inner opening in a double")
            << QJsonValue(QStringLiteral("x[[a[b]]y")) << QStringLiteral("xa[by");
        // The first two brackets open the pair, the name "[a" ends at the first "]]", and the last
        // "]" is left over and dropped.
        QTest::newRow("triple opening") << QJsonValue(QStringLiteral("[[[a]]]")) << QStringLiteral("[a");
        QTest::newRow("trailing opening") << QJsonValue(QStringLiteral("end[")) << QStringLiteral("end");
        QTest::newRow("markup only") << QJsonValue(QStringLiteral("[b][/b]")) << QString();
    }
    void cleansDescriptions()
    {
        QFETCH(QJsonValue, input);
        QFETCH(QString, expected);
        QCOMPARE(cleanDescription(input), expected);
    }

    // The fallback text depends on the raw description, before cleaning. "[b][/b]" is not empty,
    // so it is cleaned to an empty string and stays that way; cleaning first would turn that row
    // into the fallback.
    void cardDescriptionChecksEmptinessFirst_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing") << QByteArray("{}") << QStringLiteral("Нет описания");
        QTest::newRow("null") << QByteArray(R"({"description":null})") << QStringLiteral("Нет описания");
        QTest::newRow("empty") << QByteArray(R"({"description":""})") << QStringLiteral("Нет описания");
        QTest::newRow("markup only") << QByteArray(R"({"description":"[b][/b]"})") << QString();
        QTest::newRow("cleaned") << QByteArray(R"({"description":"[[Имя]] тут"})")
                                 << QStringLiteral("Имя тут");
    }
    void cardDescriptionChecksEmptinessFirst()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QCOMPARE(cardDescription(QJsonDocument::fromJson(json).object()), expected);
    }

    // The horizontal poster wins when it has text. Empty and null are treated like a missing one
    // and lead to the ordinary poster, and with neither the result is empty.
    void picture_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("horizontal") << QByteArray(R"({"horizontal_poster":"h.jpg","poster":"p.jpg"})")
                                    << QStringLiteral("h.jpg");
        QTest::newRow("empty horizontal")
            << QByteArray(R"({"horizontal_poster":"","poster":"p.jpg"})") << QStringLiteral("p.jpg");
        QTest::newRow("null horizontal")
            << QByteArray(R"({"horizontal_poster":null,"poster":"p.jpg"})") << QStringLiteral("p.jpg");
        QTest::newRow("none") << QByteArray("{}") << QString();
    }
    void picture()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QCOMPARE(cardPicture(QJsonDocument::fromJson(json).object()), expected);
    }

    void tags_data()
    {
        QTest::addColumn<QByteArray>("json");
        // "text|background|color" per tag, joined by ";"
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing") << QByteArray(R"({"uhd":false,"score":0,"rating":"none"})") << QString();
        QTest::newRow("missing fields") << QByteArray("{}") << QString();
        // The order 4K, score, rating comes from the helper, not from the record, where the rating
        // is written first.
        QTest::newRow("all three in order")
            << QByteArray(R"({"rating":"pg_13","score":8.5,"uhd":true})")
            << QStringLiteral("4K|#e80031|#000000;8.5|#05ad61|#000000;13+|#5f6270|#dddddd");
        QTest::newRow("whole score") << QByteArray(R"({"score":9})") << QStringLiteral("9|#05ad61|#000000");
        QTest::newRow("negative score") << QByteArray(R"({"score":-1})") << QString();
        QTest::newRow("score as text")
            << QByteArray(R"({"score":"8.5"})") << QStringLiteral("8.5|#05ad61|#000000");
        // Text is parsed to decide whether a score is shown, but displayed as received: "9.0"
        // keeps its zero, while the number 9 prints as "9".
        QTest::newRow("score as text kept as written")
            << QByteArray(R"({"score":"9.0"})") << QStringLiteral("9.0|#05ad61|#000000");
        QTest::newRow("zero score as text") << QByteArray(R"({"score":"0"})") << QString();
        QTest::newRow("negative score as text") << QByteArray(R"({"score":"-2"})") << QString();
        QTest::newRow("score as non-numeric text") << QByteArray(R"({"score":"N/A"})") << QString();
        QTest::newRow("score as empty text") << QByteArray(R"({"score":""})") << QString();
        // Qt's text conversion accepts "inf" as a number greater than zero, so a check for a
        // positive value alone would let it through.
        QTest::newRow("score as infinite text") << QByteArray(R"({"score":"inf"})") << QString();
        // A boolean must not pass as a score of 1.
        QTest::newRow("score of another type") << QByteArray(R"({"score":true})") << QString();
        QTest::newRow("pg") << QByteArray(R"({"rating":"pg"})") << QStringLiteral("13+|#5f6270|#dddddd");
        QTest::newRow("r") << QByteArray(R"({"rating":"r"})") << QStringLiteral("18+|#5f6270|#dddddd");
        QTest::newRow("r_plus") << QByteArray(R"({"rating":"r_plus"})")
                                << QStringLiteral("18+|#5f6270|#dddddd");
        QTest::newRow("rx") << QByteArray(R"({"rating":"rx"})") << QStringLiteral("18+|#5f6270|#dddddd");
        // A rating that is set but not recognised still produces a tag, with blank text and the
        // rating colours. "none", an empty string and a missing field produce no tag at all.
        QTest::newRow("unknown rating is an empty pill")
            << QByteArray(R"({"rating":"g"})") << QStringLiteral("|#5f6270|#dddddd");
        QTest::newRow("empty rating") << QByteArray(R"({"rating":""})") << QString();
        QTest::newRow("uhd only") << QByteArray(R"({"uhd":true,"score":0})")
                                  << QStringLiteral("4K|#e80031|#000000");
    }
    void tags()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QStringList parts;
        // Joining all three fields keeps a blank tag visible as "|#5f6270|#dddddd", so it can't be
        // mistaken for an empty list, which gives an empty string.
        for (const QJsonValue &t : cardTags(QJsonDocument::fromJson(json).object())) {
            const QJsonObject o = t.toObject();
            parts << o.value(QStringLiteral("text")).toString() + QLatin1Char('|') +
                         o.value(QStringLiteral("background")).toString() + QLatin1Char('|') +
                         o.value(QStringLiteral("color")).toString();
        }
        QCOMPARE(parts.join(QLatin1Char(';')), expected);
    }

    // The rows sit on both sides of each step: 500, 900, 1500 and 1900 still belong to the smaller
    // count, and one pixel more adds a column. Width 0 still gives one column, so the count can
    // serve as a divisor.
    void columns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("0") << 0 << 1;
        QTest::newRow("500") << 500 << 1;
        QTest::newRow("501") << 501 << 2;
        QTest::newRow("900") << 900 << 2;
        QTest::newRow("901") << 901 << 3;
        QTest::newRow("1024") << 1024 << 3;
        QTest::newRow("1500") << 1500 << 3;
        QTest::newRow("1501") << 1501 << 4;
        QTest::newRow("1900") << 1900 << 4;
        QTest::newRow("1901") << 1901 << 5;
        QTest::newRow("3000") << 3000 << 5;
    }
    void columns()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QCOMPARE(columnsForWidth(width), columns);
        // Two rows of cards are expected, for example 6 at width 1024. Fifteen entries exceed the
        // largest case of 2 × 5, so the list length never limits the result. The round brackets
        // matter: QVariantList(15, 1) is fifteen ones, whereas braces would make a list of two
        // values.
        QCOMPARE(AnimeText::firstCards(QJsonArray::fromVariantList(QVariantList(15, 1)), width).size(),
                 2 * columns);
    }

    // The window width picks the share and the row width is divided after taking off 15 px gaps:
    // (800 − 15) / 2 = 392.5 and (900 − 2 × 15) / 3 = 290.
    void cardWidth_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<qreal>("row");
        QTest::addColumn<qreal>("expected");
        QTest::newRow("500 full") << 500 << 400.0 << 400.0;
        QTest::newRow("900 half") << 900 << 800.0 << 392.5;
        QTest::newRow("1024 third") << 1024 << 900.0 << 290.0;
        QTest::newRow("1900 quarter") << 1900 << 1800.0 << 438.75;
        QTest::newRow("2216 fifth") << 2216 << 2000.0 << 388.0;
        // Sixths begin at 2217: (2100 − 5 × 15) / 6 = 337.5. This scale goes further than
        // columnsForWidth, which still gives 5 at 3000.
        QTest::newRow("2217 sixth") << 2217 << 2100.0 << 337.5;
        // (3800 − 75) / 6 would be about 620.8, so the limit of 400 applies. The quarter row above
        // reaches 438.75, so the limit does not hold for every share.
        QTest::newRow("wide sixth capped") << 4000 << 3800.0 << 400.0;
    }
    void cardWidth()
    {
        QFETCH(int, window);
        QFETCH(qreal, row);
        QFETCH(qreal, expected);
        // For floating-point values QCOMPARE allows a tiny relative difference, so rounding in the
        // division does not fail a row.
        QCOMPARE(cardWidthFor(window, row), expected);
    }

    // A card opens its anime page with the id as a number, whichever way the
    // service wrote it; an id that is no usable number opens nothing (0).
    void pagePropsCarryTheIdAsANumber_data()
    {
        QTest::addColumn<QString>("anime");
        QTest::addColumn<double>("id");
        QTest::newRow("number") << R"({"id": 4007})" << 4007.0;
        QTest::newRow("text") << R"({"id": "4007"})" << 4007.0;
        QTest::newRow("text with spaces") << R"({"id": " 4007 "})" << 4007.0;
        QTest::newRow("words") << R"({"id": "abc"})" << 0.0;
        QTest::newRow("missing") << "{}" << 0.0;
        // 1e999 is beyond the range of a double (about 1.8e308). It stands in quotes, so the JSON
        // parser passes it on as text and the conversion in pageProps has to reject it.
        QTest::newRow("too large") << R"({"id": "1e999"})" << 0.0;
        QTest::newRow("infinity as text") << R"({"id": "inf"})" << 0.0;
    }
    void pagePropsCarryTheIdAsANumber()
    {
        QFETCH(QString, anime);
        QFETCH(double, id);
        // The whole object is compared, so an additional key fails the test, as does an id left as
        // text, because a JSON string never equals a number. The outer parentheses keep the comma
        // inside the braces from splitting the macro's arguments.
        QCOMPARE(AnimeText::pageProps(record(anime.toUtf8().constData())), (QJsonObject{{"id", id}}));
    }

    // At 1024 there is room for 6 cards; a shorter list comes back at its own length, neither
    // padded nor read past its end. The title lies one level down, under titles.russian, and a
    // missing level gives an empty string.
    void firstCardsKeepsShortLists()
    {
        QCOMPARE(AnimeText::firstCards(QJsonArray{1, 2}, 1024).size(), 2);
        QCOMPARE(AnimeText::firstCards(QJsonArray{}, 1024).size(), 0);
        QCOMPARE(AnimeText::title(record(R"({"titles":{"russian":"Имя"}})")), QStringLiteral("Имя"));
        QCOMPARE(AnimeText::title(record("{}")), QString());
    }
};

QTEST_GUILESS_MAIN(TestAnimeText)
#include "tst_animetext.moc"
