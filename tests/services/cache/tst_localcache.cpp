// Cache files as the interface reads and writes them: JSON text indented by
// two spaces, through the real cache files, with the console lines.

#include "services/cache/cachejson.h"
#include "storagefixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using namespace vokarin;

// Checks the JSON layer on three levels: the conversion between values and text, single reads and
// writes through LocalCache, and the order of overlapping calls on one file. Failures of a read
// come back as an empty optional and those of a write not at all, so the tests tell causes apart
// by the console line. Each expected line has to be announced with ignoreMessage before the call
// that prints it. Every test that touches the disk makes its own StorageFixture, so no files are
// shared.
class TestLocalCache : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The pattern matches any warning that has text, so an unannounced one fails the test. Qt Test
    // forgets this setting after each test function, which is why it is made here. An announced
    // message that doesn't arrive is a failure too.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("."))); }

    // Each row is used in both directions: the value must give exactly this text, and the text
    // must parse back to an equal value.
    void text_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("text");
        // Empty lists and objects stay on one line, also when nested, as "c" and "d" show below.
        QTest::newRow("empty list") << QJsonValue(QJsonArray{}) << "[]";
        QTest::newRow("empty object") << QJsonValue(QJsonObject{}) << "{}";
        QTest::newRow("flat list") << QJsonValue(QJsonArray{1, 2.5, "x", true, QJsonValue::Null})
                                   << "[\n  1,\n  2.5,\n  \"x\",\n  true,\n  null\n]";
        QTest::newRow("nested")
            << QJsonValue(QJsonObject{{"a", QJsonArray{QJsonObject{{"b", QJsonValue::Null}}}},
                                      {"c", QJsonObject{}},
                                      {"d", QJsonArray{}}})
            << "{\n  \"a\": [\n    {\n      \"b\": null\n    }\n  ],\n  \"c\": {},\n  \"d\": []\n}";
        QTest::newRow("escapes") << QJsonValue(QStringLiteral("q\"b\\s\n\r\t\b\f\x01 Ёж 😀"))
                                 << QStringLiteral("\"q\\\"b\\\\s\\n\\r\\t\\b\\f\\u0001 Ёж 😀\"");
        // The character 0x7f stays unescaped, since JSON demands escapes only for control
        // characters below 0x20.
        QTest::newRow("non-ASCII key, three-byte characters")
            << QJsonValue(QJsonObject{{QStringLiteral("ключ"), QStringLiteral("€ 日本 \x7f")}})
            << QStringLiteral("{\n  \"ключ\": \"€ 日本 \x7f\"\n}");
        // Half of a surrogate pair has no UTF-8 form. Written as an escape it survives the round
        // trip, where a plain conversion would put a replacement character in its place.
        QTest::newRow("lone surrogate") << QJsonValue(QString(QChar(0xdc00))) << "\"\\udc00\"";
        // This is 2^53 + 1. As a double it would round to 9007199254740992, so the number has to
        // remain an integer both when written and when parsed.
        QTest::newRow("id beyond 2^53") << QJsonValue(qint64(9007199254740993)) << "9007199254740993";
        QTest::newRow("negative fraction") << QJsonValue(-0.125) << "-0.125";
        QTest::newRow("large") << QJsonValue(1e21) << "1e+21";
        // Whole doubles lose their fraction in the text, and the integer 3 that is parsed back
        // still compares equal to 3.0.
        QTest::newRow("whole double") << QJsonValue(3.0) << "3";
    }
    void text()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, text);
        QCOMPARE(toCacheJson(value), text.toUtf8());
        QCOMPARE(parseCacheJson(text.toUtf8()), std::optional<QJsonValue>(value));
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QJsonValue>("value");
        // White space around the value is accepted.
        QTest::newRow("list") << " [1] \n" << true << QJsonValue(QJsonArray{1});
        QTest::newRow("number") << "42" << true << QJsonValue(42);
        QTest::newRow("text") << "\"x\"" << true << QJsonValue("x");
        // A JSON null is a successful parse that holds a null value, unlike the empty optional
        // that stands for failure.
        QTest::newRow("null") << "null" << true << QJsonValue(QJsonValue::Null);
        QTest::newRow("empty") << "" << false << QJsonValue();
        QTest::newRow("cut short") << "[1," << false << QJsonValue();
        // The text must hold exactly one value. Stopping after the first one would make this row
        // and the next succeed.
        QTest::newRow("two values") << "1 2" << false << QJsonValue();
        QTest::newRow("two lists") << "[1] [2]" << false << QJsonValue();
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QJsonValue, value);
        QString error;
        const std::optional<QJsonValue> parsed = parseCacheJson(text.toUtf8(), &error);
        QCOMPARE(parsed.has_value(), ok);
        // On failure only the presence of an error text is checked, not its wording.
        if (ok)
            QCOMPARE(*parsed, value);
        else
            QVERIFY(!error.isEmpty());
    }

    void readCacheFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("onDisk"); // null: no file
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("console");
        QTest::newRow("an empty list is a value")
            << "home_2.json" << QByteArray("[]") << true << QJsonValue(QJsonArray{}) << "";
        QTest::newRow("record") << "userinfo.json" << QByteArray("{\n  \"id\": \"u-1\"\n}") << true
                                << QJsonValue(QJsonObject{{"id", "u-1"}}) << "";
        // A null QByteArray means that nothing is put on disk, whereas QByteArray("") would be an
        // existing, empty file.
        QTest::newRow("missing") << "home_0.json" << QByteArray() << false << QJsonValue()
                                 << "Ошибка загрузки: Файл не найден";
        // The trailing "*" is this table's own notation: the line must begin like this, and the
        // parser's own words after it are left open.
        QTest::newRow("not JSON") << "home_1.json" << QByteArray("[{\"id\": 1},") << false << QJsonValue()
                                  << "Ошибка загрузки: *";
        QTest::newRow("refused name") << "../home_1.json" << QByteArray() << false << QJsonValue()
                                      << "Ошибка загрузки: Имя файла ведёт за пределы папки cache";
        // The space after the mark also ends the hex escape; without it the compiler would read
        // "\xbf42" as a single escape.
        QTest::newRow("byte-order mark before a lone value")
            << "home_2.json" << QByteArray("\xef\xbb\xbf 42") << true << QJsonValue(42) << "";
        // Here the whole line is fixed, which shows that the bytes are turned down as text before
        // the JSON parser gets to report a syntax error.
        QTest::newRow("not UTF-8") << "home_3.json" << QByteArray("[\"\xff\"]") << false << QJsonValue()
                                   << "Ошибка загрузки: the file is not valid UTF-8 text";
    }
    void readCacheFile()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, onDisk);
        QFETCH(bool, ok);
        QFETCH(QJsonValue, value);
        QFETCH(QString, console);
        test::StorageFixture f;
        if (!onDisk.isNull())
            QVERIFY(f.put(name, onDisk));
        // Drops the "*", escapes the rest so that it matches literally, and anchors it to the
        // start of the message.
        if (console.endsWith('*'))
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression('^' + QRegularExpression::escape(console.chopped(1))));
        else if (!console.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, console.toUtf8().constData());

        // If the row expects no console line, init() has already made sure that a warning here
        // fails the test.
        const std::optional<QJsonValue> read = QCoro::waitFor(f.cache.readCacheFile(name));
        QCOMPARE(read.has_value(), ok);
        if (ok)
            QCOMPARE(*read, value);
    }

    void writeCacheFile()
    {
        test::StorageFixture f;
        const QJsonArray block{QJsonObject{{"id", 1}, {"titles", QJsonObject{{"russian", "Тест"}}}}};
        // The write returns no result, so this message is the sign that it was reported as saved.
        QTest::ignoreMessage(QtInfoMsg, "Данные сохранены!");
        QCoro::waitFor(f.cache.writeCacheFile("home_3.json", block));
        QCOMPARE(
            f.bytes("home_3.json"),
            QByteArray(
                "[\n  {\n    \"id\": 1,\n    \"titles\": {\n      \"russian\": \"Тест\"\n    }\n  }\n]"));

        // Rewritten whole: a shorter value leaves nothing of the longer one.
        QTest::ignoreMessage(QtInfoMsg, "Данные сохранены!");
        QCoro::waitFor(f.cache.writeCacheFile("home_3.json", QJsonArray{}));
        QCOMPARE(f.bytes("home_3.json"), QByteArray("[]"));
    }

    // The files of the first screen are read while the interface loads; the
    // reader that comes later gets that read, once, unless the file was
    // written or changed in between, which the reader must see.
    void prefetchedReadIsTakenOnce_data()
    {
        QTest::addColumn<QString>("step"); // between the prefetch and the read
        QTest::addColumn<QJsonValue>("read");
        // The disk changes behind the cache's back once the early read is
        // done ([2]): a read giving [1] was the early one.
        QTest::newRow("nothing") << "" << QJsonValue(QJsonArray{1});
        QTest::newRow("written") << "write" << QJsonValue(QJsonArray{3});
        // The prefetch was made for "home_0.json". A write to "./home_0.json" has to discard it
        // all the same, or the reader would get the old [1].
        QTest::newRow("written under another spelling") << "write ./" << QJsonValue(QJsonArray{3});
        // The update works on the content [1] and puts 4 in front, so the reader must get [4,1].
        QTest::newRow("updated") << "update" << QJsonValue(QJsonArray{4, 1});
    }
    void prefetchedReadIsTakenOnce()
    {
        QFETCH(QString, step);
        QFETCH(QJsonValue, read);
        test::StorageFixture f;
        QVERIFY(f.put("home_0.json", "[1]"));
        // The early read is started and not waited for, so the step below can follow while it is
        // still under way.
        f.cache.prefetch("home_0.json");
        if (step.startsWith("write")) {
            // The row's text carries the spelling: "write ./" gives the prefix "./" after six
            // characters, and plain "write" gives an empty one. The task is dropped without
            // waiting, and the inspect call below makes up for that.
            QTest::ignoreMessage(QtInfoMsg, "Данные сохранены!");
            (void)f.cache.writeCacheFile(step.mid(6) + "home_0.json", QJsonArray{3});
        } else if (step == "update") {
            QTest::ignoreMessage(QtInfoMsg, "Данные сохранены!");
            LocalCache::Change prepend = [](const std::optional<QJsonValue> &current) {
                QJsonArray list = current.value_or(QJsonArray{}).toArray();
                list.prepend(4);
                return std::optional<QJsonValue>(list);
            };
            (void)f.cache.update("home_0.json", std::move(prepend));
        }
        // The file's worker takes jobs in turn: once this one is done, so are
        // the early read and the step.
        LocalCache::Inspect nothing = [](const std::optional<QJsonValue> &) { return QJsonValue(); };
        QCoro::waitFor(f.cache.inspect("home_0.json", std::move(nothing)));
        // With no step in between, the disk now holds [2] while the row expects [1], which only
        // the early read can supply.
        if (step.isEmpty())
            QVERIFY(f.put("home_0.json", "[2]"));

        QCOMPARE(QCoro::waitFor(f.cache.readCacheFile("home_0.json")), std::optional<QJsonValue>(read));
        // The second read must go to the disk and give [5]. Getting [1] again would mean that the
        // early result had been kept after its first use.
        QVERIFY(f.put("home_0.json", "[5]"));
        QCOMPARE(QCoro::waitFor(f.cache.readCacheFile("home_0.json")),
                 std::optional<QJsonValue>(QJsonArray{5}));
    }

    // A restore and a login both write "userinfo.json", a home block is
    // written again while its merge runs: calls made one after another on the
    // UI thread reach the file in that order, so the last call's content is
    // what stays on disk, whatever the sizes and however long each one takes.
    void lastCallOnAFileWins_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("calls");
        // Zero means that no call merges.
        QTest::addColumn<int>("mergeEvery"); // every n-th call merges, the others write
        QTest::newRow("user record written over and over") << "userinfo.json" << 200 << 0;
        // The last call is number 199, and 199 % 3 is 1, so it writes.
        QTest::newRow("home block, writes and merges, a write last") << "home_0.json" << 200 << 3;
        // One call more makes number 200 the last, and 200 % 3 is 2, so it merges.
        QTest::newRow("home block, writes and merges, a merge last") << "home_1.json" << 201 << 3;
        QTest::newRow("other spellings of one file") << "./sub/../home_2.json" << 200 << 4;
    }
    void lastCallOnAFileWins()
    {
        QFETCH(QString, name);
        QFETCH(int, calls);
        QFETCH(int, mergeEvery);
        test::StorageFixture f;
        // Sizes differ by orders of magnitude, so that a later small write
        // would finish first if it were not held in its turn.
        auto written = [](int call) {
            // The first entry is the number of the call, so the list tells which write it came
            // from. Call 1 gives 2001 entries and call 2 gives two.
            QJsonArray list{call};
            const int padding = call % 2 ? 2000 : 1;
            for (int i = 0; i < padding; ++i)
                list.append(QJsonObject{{"id", i}, {"title", QStringLiteral("Запись")}});
            return list;
        };
        std::vector<QCoro::Task<void>> pending;
        // Follows what the file should hold if the calls take effect strictly one after another: a
        // write replaces the list, a merge puts its number in front.
        QJsonArray expected;
        for (int call = 0; call < calls; ++call) {
            // One announcement covers one message, so each call needs its own.
            QTest::ignoreMessage(QtInfoMsg, "Данные сохранены!");
            // With mergeEvery at 3, calls 2, 5, 8 and so on merge.
            if (call > 0 && mergeEvery > 0 && call % mergeEvery == mergeEvery - 1) {
                // The number is captured by value because the function may run after the loop has
                // moved on.
                LocalCache::Change append = [call](const std::optional<QJsonValue> &current) {
                    QJsonArray list = current.value_or(QJsonArray{}).toArray();
                    list.prepend(call);
                    return std::optional<QJsonValue>(list);
                };
                // Even-numbered merges use another spelling of the name. With mergeEvery at 3 the
                // two alternate, call 2 with "./" and call 5 without, and both must wait in the
                // same queue as the writes.
                pending.push_back(f.cache.update(call % 2 ? name : "./" + name, std::move(append)));
                expected.prepend(call);
            } else {
                pending.push_back(f.cache.writeCacheFile(name, written(call)));
                expected = written(call);
            }
        }
        for (auto &call : pending)
            QCoro::waitFor(call);
        // The name may contain "./sub/..", so it is first reduced to the file's place in the cache
        // folder. In the row of 201 calls the result is [200, 199, ...]: the last merge on top of
        // the full list from call 199, 2002 entries in all.
        QCOMPARE(QJsonDocument::fromJson(f.bytes(*cacheRelativeName(name))).array(), expected);
    }

    void writeFailuresOnlyReachTheConsole_data()
    {
        QTest::addColumn<bool>("withDataFolder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("console");
        QTest::newRow("no data folder") << false << "home_0.json"
                                        << "Ошибка сохранения: Не удалось получить путь к AppData";
        QTest::newRow("refused name") << true << "/home_0.json"
                                      << "Ошибка сохранения: Имя файла ведёт за пределы папки cache";
    }
    void writeFailuresOnlyReachTheConsole()
    {
        QFETCH(bool, withDataFolder);
        QFETCH(QString, name);
        QFETCH(QString, console);
        test::StorageFixture f;
        // Declared before the LocalCache built on it, so it is also destroyed after it.
        CacheFiles noFolder{QString()};
        LocalCache withoutFolder(noFolder);
        LocalCache &cache = withDataFolder ? f.cache : withoutFolder;
        QTest::ignoreMessage(QtWarningMsg, console.toUtf8().constData());
        QCoro::waitFor(cache.writeCacheFile(name, QJsonArray{1}));
        // Neither failure may leave a data folder behind, not even an empty one.
        QVERIFY(!QFileInfo::exists(f.dataFolder));
    }
};

QTEST_GUILESS_MAIN(TestLocalCache)
#include "tst_localcache.moc"
