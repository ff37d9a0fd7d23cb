/*
 * Turns anime records, given as JSON, into what the cards and pages show: cleaned description,
 * picture address, pills, title, page parameters, and the column count and card width for a
 * window. The functions keep no state between calls. Fields are read through QJsonValue
 * conversions, so a missing field or one of the wrong type becomes empty text, false or an empty
 * list instead of an error.
 */
#include "ui/pages/animetext.h"

#include "ui/store/format.h"

#include <QtMath>

namespace vokarin {

// Every branch moves `i` forward, so the loop ends on unbalanced brackets too. "a [[Naruto]] b
// [i]c]" becomes "a Naruto b c": the name is kept, "[i]" goes whole, and the last bracket is
// dropped alone.
QString cleanDescription(const QJsonValue &value)
{
    const QString text = value.toString();
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == u']') { // a lone closing bracket
            ++i;
            continue;
        }
        if (c != u'[') {
            out += c;
            ++i;
            continue;
        }
        // Both bracket rules stop at the first "]" after the opening.
        if (i + 1 < n && text.at(i + 1) == u'[') {
            // The name counts only if the first "]" is directly followed by another. In "[[a]b]]"
            // it is not, so the rule below removes "[[a]", then "b" is kept and the closing
            // brackets are dropped, giving "b".
            const qsizetype close = text.indexOf(u']', i + 2);
            if (close >= 0 && close + 1 < n && text.at(close + 1) == u']') {
                out += QStringView(text).mid(i + 2, close - i - 2);
                i = close + 2;
                continue;
            }
        }
        const qsizetype close = text.indexOf(u']', i + 1);
        // Without a later "]" only the bracket is skipped and the text after it stays: "a [b"
        // gives "a b".
        i = close >= 0 ? close + 1 : i + 1; // the tag with its content, or a lone "["
    }
    return out;
}

QString cardDescription(const QJsonObject &anime)
{
    const QJsonValue d = anime.value(QStringLiteral("description"));
    // Emptiness is judged before cleaning: markup-only text shows an empty line.
    if (!d.isString() || d.toString().isEmpty())
        return QStringLiteral("Нет описания");
    return cleanDescription(d);
}

QString cardPicture(const QJsonObject &anime)
{
    const QJsonValue h = anime.value(QStringLiteral("horizontal_poster"));
    if (h.isString() && !h.toString().isEmpty())
        return h.toString();
    return anime.value(QStringLiteral("poster")).toString();
}

namespace {

QJsonObject tag(const QString &text, const QString &background, const QString &colour)
{
    QJsonObject t;
    t.insert(QStringLiteral("text"), text);
    t.insert(QStringLiteral("background"), background);
    t.insert(QStringLiteral("color"), colour);
    return t;
}

} // namespace

QJsonArray cardTags(const QJsonObject &anime)
{
    QJsonArray tags;
    const QString black = QStringLiteral("#000000");
    if (anime.value(QStringLiteral("uhd")).toBool())
        tags.append(tag(QStringLiteral("4K"), QStringLiteral("#e80031"), black));
    const QJsonValue score = anime.value(QStringLiteral("score"));
    // The service sends the score as a number or as text. Text is shown as
    // written when it reads as a positive number; any other text ("", "N/A",
    // "inf") counts as no score, like 0.
    bool numeric = score.isDouble();
    const double value = score.isString() ? score.toString().toDouble(&numeric) : score.toDouble();
    if (numeric && qIsFinite(value) && value > 0) {
        // The value as the service wrote it: 8.5 stays "8.5", 9 stays "9".
        const QString text = score.isString() ? score.toString() : QString::number(value, 'g', 15);
        tags.append(tag(text, QStringLiteral("#05ad61"), black));
    }
    const QJsonValue rating = anime.value(QStringLiteral("rating"));
    const QString r = rating.toString();
    if (rating.isString() && !r.isEmpty() && r != QStringLiteral("none")) {
        QString text;
        if (r == QStringLiteral("pg_13") || r == QStringLiteral("pg"))
            text = QStringLiteral("13+");
        else if (r == QStringLiteral("r") || r == QStringLiteral("r_plus") || r == QStringLiteral("rx"))
            text = QStringLiteral("18+");
        tags.append(tag(text, QStringLiteral("#5f6270"), QStringLiteral("#dddddd")));
    }
    return tags;
}

int columnsForWidth(int w)
{
    if (w <= 500)
        return 1;
    if (w <= 900)
        return 2;
    if (w <= 1500)
        return 3;
    if (w <= 1900)
        return 4;
    return 5;
}

// For n cards in a row, each gives up (n - 1) / n of 15, so the cards and n - 1 gaps of 15 fill
// the row exactly. With w = 1200 and row = 900 a card is 290 wide: 3 × 290 + 2 × 15 = 900.
qreal cardWidthFor(int w, qreal row)
{
    if (w <= 500)
        return row;
    if (w <= 900)
        return row * 0.5 - 7.5;
    if (w <= 1500)
        return row / 3.0 - 10.0;
    if (w <= 1900)
        return row * 0.25 - 11.25;
    if (w <= 2216)
        return row * 0.2 - 12.0;
    // The cap takes effect once the row is wider than 2475.
    return qMin(row / 6.0 - 12.5, 400.0);
}

QString AnimeText::title(const QJsonValue &anime)
{
    return anime.toObject()
        .value(QStringLiteral("titles"))
        .toObject()
        .value(QStringLiteral("russian"))
        .toString();
}

double animeId(const QJsonValue &anime)
{
    return numberOf(anime.toObject().value(QStringLiteral("id")));
}

QJsonObject AnimeText::pageProps(const QJsonValue &anime)
{
    QJsonObject props;
    props.insert(QStringLiteral("id"), animeId(anime));
    return props;
}

QJsonArray AnimeText::blockAnimes(const QJsonArray &blocks, const QString &title)
{
    // The first block with the title wins; later duplicates are ignored.
    for (const QJsonValue &b : blocks)
        if (b.toObject().value(QStringLiteral("title")).toString() == title)
            return b.toObject().value(QStringLiteral("animes")).toArray();
    return {};
}

QJsonArray AnimeText::firstCards(const QJsonArray &animes, int windowWidth)
{
    // A list shorter than two rows is returned whole; a width of 1200 allows six cards.
    const qsizetype count = qMin<qsizetype>(animes.size(), 2 * columnsForWidth(windowWidth));
    QJsonArray out;
    for (qsizetype i = 0; i < count; ++i)
        out.append(animes.at(i));
    return out;
}

} // namespace vokarin
