// Quality names, the order of translations and sources, and which provider
// addresses may reach the media engine.

#include "services/sources/qualities.h"

#include <QJsonObject>
#include <QTest>

using namespace vokarin;

namespace {

// Handed to the ordering functions as an argument, not built into them: translationBefore_data has
// a row where "Mori" is given instead and "Kodama" is no longer preferred.
const QString kSecondary = QStringLiteral("Kodama");

// The id is the position in the list, so {"A", "B"} becomes records with ids 0 and 1. titlesOf()
// prints that id, which lets a test see where each record came from.
QJsonArray translations(const QStringList &titles)
{
    QJsonArray list;
    for (int i = 0; i < titles.size(); ++i)
        list.append(QJsonObject{{"id", i}, {"title", titles[i]}});
    return list;
}

// "title#id" for each record, so that a reordering of equal titles shows.
QStringList titlesOf(const QJsonArray &list)
{
    QStringList titles;
    for (const QJsonValue &t : list)
        titles << t[QLatin1String("title")].toString() + QLatin1Char('#') +
                      QString::number(t[QLatin1String("id")].toInt());
    return titles;
}

} // namespace

// Each slot ending in _data fills the table for the slot without that ending, and Qt Test runs the
// latter once per row. The column names must match the QFETCH names, and so must the types.
class TestQualities : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void names_data()
    {
        QTest::addColumn<int>("quality");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        QTest::newRow("240") << 240 << "Низкое"
                             << "240p";
        QTest::newRow("360") << 360 << "Низкое"
                             << "360p";
        QTest::newRow("480") << 480 << "Среднее"
                             << "480p";
        QTest::newRow("576") << 576 << "Хорошее"
                             << "576p";
        QTest::newRow("720") << 720 << "Хорошее"
                             << "720p";
        QTest::newRow("1080") << 1080 << "Высокое"
                              << "1080p";
        QTest::newRow("1440") << 1440 << "Ультра"
                              << "1440p";
        QTest::newRow("2160") << 2160 << "Ультра-эпическое"
                              << "2160p";
        // A quality without a name of its own falls back to its digits: 900 gives "900" and
        // "900p". It is not rounded to a listed neighbour. Zero and negative values take the same
        // path.
        QTest::newRow("unlisted") << 900 << "900"
                                  << "900p";
        QTest::newRow("zero") << 0 << "0"
                              << "0p";
        QTest::newRow("negative") << -720 << "-720"
                                  << "-720p";
    }

    void names()
    {
        QFETCH(int, quality);
        QFETCH(QString, name);
        QFETCH(QString, label);
        QCOMPARE(qualityName(quality), name);
        QCOMPARE(qualityLabel(quality), label);
    }

    // Whatever cannot be read as a whole number in range counts as 0. The sorting by quality
    // relies on this to put unreadable sources last.
    void qualityOf_data()
    {
        QTest::addColumn<QJsonValue>("source");
        QTest::addColumn<int>("quality");
        QTest::newRow("number") << QJsonValue(QJsonObject{{"quality", 1080}}) << 1080;
        // The fraction is cut off, not rounded: 720.9 gives 720, not 721.
        QTest::newRow("number with a fraction") << QJsonValue(QJsonObject{{"quality", 720.9}}) << 720;
        QTest::newRow("text") << QJsonValue(QJsonObject{{"quality", "1080"}}) << 1080;
        QTest::newRow("text with spaces") << QJsonValue(QJsonObject{{"quality", " 480 "}}) << 480;
        // A unit spoils the whole text, so the "1080p" that qualityLabel() makes cannot be read
        // back as 1080.
        QTest::newRow("text with a unit") << QJsonValue(QJsonObject{{"quality", "1080p"}}) << 0;
        QTest::newRow("garbage text") << QJsonValue(QJsonObject{{"quality", "high"}}) << 0;
        // 1e30 does not fit an int, and converting such a double directly is undefined in C++, so
        // the range has to be checked first.
        QTest::newRow("too large") << QJsonValue(QJsonObject{{"quality", 1e30}}) << 0;
        QTest::newRow("boolean") << QJsonValue(QJsonObject{{"quality", true}}) << 0;
        QTest::newRow("list") << QJsonValue(QJsonObject{{"quality", QJsonArray{720}}}) << 0;
        QTest::newRow("null") << QJsonValue(QJsonObject{{"quality", QJsonValue::Null}}) << 0;
        QTest::newRow("missing") << QJsonValue(QJsonObject{{"src", "https://a.test/v.m3u8"}}) << 0;
        QTest::newRow("not an object") << QJsonValue(1080) << 0;
    }

    void qualityOf()
    {
        QFETCH(QJsonValue, source);
        QFETCH(int, quality);
        // The namespace is spelled out because the slot has the same name and would hide the
        // function. The other slots named after their function do the same.
        QCOMPARE(vokarin::qualityOf(source), quality);
    }

    void translationOrder_data()
    {
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("ordered");
        QTest::newRow("preferred moves first")
            << QStringList{"A", "Studio Band", "B"} << QStringList{"Studio Band#1", "A#0", "B#2"};
        QTest::newRow("none preferred: as sent") << QStringList{"A", "B"} << QStringList{"A#0", "B#1"};
        // Preferred titles have no ranking among themselves. Ids 1, 2, 4 and 5 move ahead in the
        // order sent, then 0 and 3 follow in theirs.
        QTest::newRow("all four preferred, as sent among themselves")
            << QStringList{"x", "AniDUB", "ТО Дубляжная", "y", "Kodama", "Studio Band"}
            << QStringList{"AniDUB#1", "ТО Дубляжная#2", "Kodama#4", "Studio Band#5", "x#0", "y#3"};
        // Titles are compared exactly, so nothing here is preferred and the list comes back in the
        // order sent.
        QTest::newRow("letter case differs: not preferred")
            << QStringList{"A", "studio band", "KODAMA", "anidub", "то дубляжная"}
            << QStringList{"A#0", "studio band#1", "KODAMA#2", "anidub#3", "то дубляжная#4"};
        QTest::newRow("secondary name preferred")
            << QStringList{"A", "Kodama"} << QStringList{"Kodama#1", "A#0"};
        // Shows that the ordering is stable: the two "AniDUB" records stay 1 before 3, and the two
        // "B" records stay 0 before 4. Titles alone could not tell them apart.
        QTest::newRow("equal titles keep their order")
            << QStringList{"B", "AniDUB", "A", "AniDUB", "B"}
            << QStringList{"AniDUB#1", "AniDUB#3", "B#0", "A#2", "B#4"};
        QTest::newRow("empty") << QStringList{} << QStringList{};
    }

    void translationOrder()
    {
        QFETCH(QStringList, titles);
        QFETCH(QStringList, ordered);
        QCOMPARE(titlesOf(orderTranslations(translations(titles), kSecondary)), ordered);
    }

    // The comparison must be a strict ordering, as sorting requires: true only when a is preferred
    // and b is not, so records of the same rank give false in either direction.
    void translationBefore_data()
    {
        QTest::addColumn<QJsonValue>("a");
        QTest::addColumn<QJsonValue>("b");
        QTest::addColumn<QString>("secondary");
        QTest::addColumn<bool>("before");
        const QJsonValue band(QJsonObject{{"title", "Studio Band"}});
        const QJsonValue other(QJsonObject{{"title", "Other"}});
        const QJsonValue dub(QJsonObject{{"title", "AniDUB"}});
        const QJsonValue kodama(QJsonObject{{"title", "Kodama"}});
        QTest::newRow("preferred before other") << band << other << kSecondary << true;
        QTest::newRow("other after preferred") << other << band << kSecondary << false;
        QTest::newRow("two preferred are equal") << band << dub << kSecondary << false;
        QTest::newRow("two others are equal") << other << other << kSecondary << false;
        QTest::newRow("the secondary name given") << kodama << other << kSecondary << true;
        QTest::newRow("another secondary name") << kodama << other << QStringLiteral("Mori") << false;
        // A missing title reads as an empty string and would equal the empty secondary name given
        // here. That match must not make the record preferred.
        QTest::newRow("no title") << QJsonValue(QJsonObject{}) << other << QString() << false;
        // The bare text is a preferred title, but only the title field of an object counts.
        QTest::newRow("not a record") << QJsonValue("Studio Band") << other << kSecondary << false;
    }

    void translationBefore()
    {
        QFETCH(QJsonValue, a);
        QFETCH(QJsonValue, b);
        QFETCH(QString, secondary);
        QFETCH(bool, before);
        QCOMPARE(vokarin::translationBefore(a, b, secondary), before);
    }

    void byDescendingQuality_data()
    {
        QTest::addColumn<QJsonArray>("sources");
        QTest::addColumn<QStringList>("order"); // src of each, in the expected order
        // Undefined stands for a record without the field. Any other value, such as the text
        // "garbage", is stored as it is.
        auto source = [](const char *src, QJsonValue quality) {
            QJsonObject s{{"src", src}};
            if (!quality.isUndefined())
                s.insert("quality", quality);
            return s;
        };
        QTest::newRow("highest first") << QJsonArray{source("a", 360), source("b", 1080), source("c", 720)}
                                       << QStringList{"b", "c", "a"};
        QTest::newRow("equal keep their order")
            << QJsonArray{source("a", 720), source("b", 1080), source("c", 720), source("d", 720)}
            << QStringList{"b", "a", "c", "d"};
        // "a" has no quality and "c" has an unreadable one, so both count as 0. They tie behind
        // 480 and 360 and keep the order sent.
        QTest::newRow("missing quality last")
            << QJsonArray{source("a", QJsonValue::Undefined), source("b", 360), source("c", "garbage"),
                          source("d", 480)}
            << QStringList{"d", "b", "a", "c"};
        // Compared as text, "720" would come before "2160". As numbers the order is 2160, 1080,
        // 720.
        QTest::newRow("text compared as a number")
            << QJsonArray{source("a", "720"), source("b", 1080), source("c", "2160")}
            << QStringList{"c", "b", "a"};
    }

    void byDescendingQuality()
    {
        QFETCH(QJsonArray, sources);
        QFETCH(QStringList, order);
        QStringList srcs;
        const QJsonArray sorted = vokarin::byDescendingQuality(sources);
        for (const QJsonValue &s : sorted)
            srcs << s[QLatin1String("src")].toString();
        QCOMPARE(srcs, order);
        // Only the order changes, never a record.
        for (const QJsonValue &s : sorted)
            QVERIFY(sources.contains(s));
    }

    void playableSource_data()
    {
        QTest::addColumn<QString>("src");
        QTest::addColumn<QString>("playable"); // "-" when refused
        QTest::newRow("https") << "https://cdn.test/a/720.m3u8?t=1"
                               << "https://cdn.test/a/720.m3u8?t=1";
        QTest::newRow("http with port") << "http://127.0.0.1:8080/v.mp4"
                                        << "http://127.0.0.1:8080/v.mp4";
        // The scheme is matched without regard to case, but the address is handed on as it came,
        // capitals included.
        QTest::newRow("scheme in capitals") << "HTTPS://cdn.test/v.mp4"
                                            << "HTTPS://cdn.test/v.mp4";
        // An address starting with two slashes has a host but no scheme, so "https:" is put in
        // front of it.
        QTest::newRow("scheme-relative") << "//cdn.test/a/720.m3u8"
                                         << "https://cdn.test/a/720.m3u8";
        // A marker rather than an address, let through unchanged. Only this exact text counts, as
        // the last two rows show.
        QTest::newRow("only_auth") << "only_auth"
                                   << "only_auth";
        QTest::newRow("file") << "file:///etc/passwd"
                              << "-";
        QTest::newRow("file in capitals") << "FILE:///etc/passwd"
                                          << "-";
        QTest::newRow("file without slashes") << "file:/etc/passwd"
                                              << "-";
        QTest::newRow("av") << "av://lavfi:sine"
                            << "-";
        QTest::newRow("lavfi") << "lavfi://sine=frequency=1000"
                               << "-";
        QTest::newRow("edl") << "edl://%0%/etc/passwd"
                             << "-";
        QTest::newRow("memory") << "memory://#EXTM3U"
                                << "-";
        QTest::newRow("data") << "data:text/plain,hello"
                              << "-";
        QTest::newRow("other web-like scheme") << "ftp://cdn.test/v.mp4"
                                               << "-";
        QTest::newRow("absolute path") << "/etc/passwd"
                                       << "-";
        QTest::newRow("relative path") << "video/720.m3u8"
                                       << "-";
        // The drive letter reads as a scheme named "c", so an address parser alone would not call
        // this a path.
        QTest::newRow("windows path") << "C:\\x"
                                      << "-";
        QTest::newRow("windows share") << "\\\\host\\share\\v.mp4"
                                       << "-";
        QTest::newRow("empty") << ""
                               << "-";
        QTest::newRow("http without host") << "http://"
                                           << "-";
        // The scheme is allowed, but with a single slash the rest is only a path. A web address
        // needs a host as well.
        QTest::newRow("http with a path only") << "http:/etc/passwd"
                                               << "-";
        QTest::newRow("scheme-relative without host") << "///etc/passwd"
                                                      << "-";
        // To a reader that takes one address per line, this would be two, the second a local file.
        // Control characters are refused, not stripped, wherever they stand.
        QTest::newRow("newline inside") << "https://cdn.test/a.m3u8\nfile:///etc/passwd"
                                        << "-";
        QTest::newRow("carriage return at the end") << "https://cdn.test/a.m3u8\r"
                                                    << "-";
        QTest::newRow("tab inside") << "https://cdn.test/a\t.m3u8"
                                    << "-";
        QTest::newRow("only_auth with more") << "only_auth\n"
                                             << "-";
        QTest::newRow("only_auth other case") << "ONLY_AUTH"
                                              << "-";
    }

    void playableSource()
    {
        QFETCH(QString, src);
        QFETCH(QString, playable);
        const std::optional<QString> result = vokarin::playableSource(src);
        // A refusal is an empty optional, shown as "-". No row expects "-" as a playable address,
        // so the two cannot be confused.
        QCOMPARE(result.value_or(QStringLiteral("-")), playable);
    }
};

// Runs with a core application only, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestQualities)
#include "tst_qualities.moc"
