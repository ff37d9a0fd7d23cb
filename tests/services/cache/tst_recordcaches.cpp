// The merge rules of the anime and user caches, on real files through the
// real cache files, and merges into one file started together.

#include "services/cache/cachejson.h"
#include "services/cache/recordcaches.h"
#include "storagefixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using namespace vokarin;

namespace {

// The tag tells two versions of a record with the same id apart, so a test can see which one was
// kept. The id is a QJsonValue because number and text ids must stay distinct.
QJsonObject rec(const QJsonValue &id, const QString &tag)
{
    return {{"id", id}, {"tag", tag}};
}

QJsonObject user(const QString &id, const QString &username)
{
    return {{"id", id}, {"username", username}, {"level", 3}};
}

// Uses the same formatter as the cache, so the starting file looks like one the program has saved.
QByteArray fileOf(const QJsonArray &records)
{
    return toCacheJson(records);
}

} // namespace

// Checks how RecordCaches combines new records with those already in a file, how it looks them up,
// and that overlapping merges don't undo one another. The tables give the file before, the
// argument and the file after; the test body picks the operation by name and then reads the file
// directly. Two opposite rules run through the merge rows: merging a list keeps the record already
// held, while merging a single record replaces it. Anime and user records follow the same rules in
// separate files.
class TestRecordCaches : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A failed load is let through because many rows start without a usable file. A failed save
    // begins with other words and therefore fails the test.
    void init()
    {
        // A missing or broken file is logged as a failed load; success as a save.
        QTest::failOnWarning(QRegularExpression("^(?!Ошибка загрузки:)"));
    }

    void merges_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("before"); // null: no file
        QTest::addColumn<QJsonValue>("argument");
        QTest::addColumn<QJsonValue>("after"); // undefined: the file is left alone
        // Undefined is kept apart from the real results in the "after" column, which are lists.
        const QJsonValue leftAlone(QJsonValue::Undefined);

        // The three versions of record 2 share an id and differ in the tag, so the rows can show
        // which of them survives.
        const QJsonObject a = rec(1, "A"), b = rec(2, "B"), bOld = rec(2, "B'"), bOlder = rec(2, "B''"),
                          c = rec(3, "C");
        // From [B', C] and the list [A, B] comes [A, B', C]: A is new and goes in front, while B
        // is dropped because id 2 is already held, even though its content differs.
        QTest::newRow("list: new in front, held ones kept as they are")
            << "cacheAnimeList" << fileOf({bOld, c}) << QJsonValue(QJsonArray{a, b})
            << QJsonValue(QJsonArray{a, bOld, c});
        // New records are compared with the file and not with each other, so both entries with id
        // 1 go in.
        QTest::newRow("list: repeats inside the list stay")
            << "cacheAnimeList" << fileOf({c}) << QJsonValue(QJsonArray{a, rec(1, "A2")})
            << QJsonValue(QJsonArray{a, rec(1, "A2"), c});
        QTest::newRow("list: no file yet") << "cacheAnimeList" << QByteArray() << QJsonValue(QJsonArray{a, b})
                                           << QJsonValue(QJsonArray{a, b});
        QTest::newRow("list: empty list rewrites the file as it was")
            << "cacheAnimeList" << fileOf({c}) << QJsonValue(QJsonArray{}) << QJsonValue(QJsonArray{c});
        // The number 3 and the text "3" count as different ids, so the record is added instead of
        // being taken for C.
        QTest::newRow("list: a text id is not a number id")
            << "cacheAnimeList" << fileOf({c}) << QJsonValue(QJsonArray{rec("3", "C-text")})
            << QJsonValue(QJsonArray{rec("3", "C-text"), c});
        QTest::newRow("list: none") << "cacheAnimeList" << fileOf({c}) << QJsonValue(QJsonValue::Null)
                                    << leftAlone;
        // A single record passed where a list is expected is ignored, not treated as a list of
        // one.
        QTest::newRow("list: not a list") << "cacheAnimeList" << fileOf({c}) << QJsonValue(a) << leftAlone;

        // The opposite of the list rule: from [B', C] and B comes [C, B]. The old entry goes and
        // the new one is added at the end, not in the old place.
        QTest::newRow("one: refreshed and moved to the end")
            << "cacheAnime" << fileOf({bOld, c}) << QJsonValue(b) << QJsonValue(QJsonArray{c, b});
        // Two old entries with id 2 surround C and both must go; stopping at the first would leave
        // B'' in the file.
        QTest::newRow("one: every entry with its id goes")
            << "cacheAnime" << fileOf({bOld, c, bOlder}) << QJsonValue(b) << QJsonValue(QJsonArray{c, b});
        QTest::newRow("one: no file yet")
            << "cacheAnime" << QByteArray() << QJsonValue(a) << QJsonValue(QJsonArray{a});
        // The unreadable content is given up, and the file then holds just the new record.
        QTest::newRow("one: broken file counts as empty")
            << "cacheAnime" << QByteArray("[{\"id\": 1") << QJsonValue(a) << QJsonValue(QJsonArray{a});
        QTest::newRow("one: a file that is not a list counts as empty")
            << "cacheAnime" << QByteArray("{\"id\": 2}") << QJsonValue(b) << QJsonValue(QJsonArray{b});
        // 2.0 and 2 are the same JSON number, so the old entry is replaced. Comparing the ids as
        // written would leave both.
        QTest::newRow("one: whole number id matches")
            << "cacheAnime" << QByteArray("[{\"id\": 2.0, \"tag\": \"x\"}]") << QJsonValue(b)
            << QJsonValue(QJsonArray{b});
        QTest::newRow("one: none") << "cacheAnime" << fileOf({c}) << QJsonValue(QJsonValue::Null)
                                   << leftAlone;
        // Nothing to store means that no file is created either.
        QTest::newRow("one: none, no file")
            << "cacheAnime" << QByteArray() << QJsonValue(QJsonValue::Null) << leftAlone;

        const QJsonObject alice = user("a-1", "alice"), aliceOld = user("a-1", "alice_old"),
                          bob = user("b-2", "bob");
        // The list rule with text ids: bob is new and goes in front, and the held "alice_old"
        // stays although the list brings a newer alice.
        QTest::newRow("users: list") << "cacheUserList" << fileOf({aliceOld})
                                     << QJsonValue(QJsonArray{alice, bob})
                                     << QJsonValue(QJsonArray{bob, aliceOld});
        QTest::newRow("users: one") << "cacheUser" << fileOf({aliceOld, bob}) << QJsonValue(alice)
                                    << QJsonValue(QJsonArray{bob, alice});
    }
    void merges()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, before);
        QFETCH(QJsonValue, argument);
        QFETCH(QJsonValue, after);
        test::StorageFixture f;
        RecordCaches caches(f.cache);
        // Chosen by the operation's name, which contains "User" for both user operations.
        const QString file = operation.contains("User") ? RecordCaches::userFile : RecordCaches::animeFile;
        if (!before.isNull())
            QVERIFY(f.put(file, before));

        if (operation == "cacheAnimeList")
            QCoro::waitFor(caches.cacheAnimeList(argument));
        else if (operation == "cacheAnime")
            QCoro::waitFor(caches.cacheAnime(argument));
        else if (operation == "cacheUserList")
            QCoro::waitFor(caches.cacheUserList(argument));
        else
            QCoro::waitFor(caches.cacheUser(argument));

        // Kept apart from the bytes, because an empty result alone would not tell a missing file
        // from an empty one.
        bool exists = false;
        const QByteArray written = f.bytes(file, &exists);
        if (after.isUndefined()) {
            QCOMPARE(exists, !before.isNull());
            QCOMPARE(written, before);
        } else {
            // The parsed lists are compared first, which shows a wrong merge as such; after that
            // the exact bytes are checked.
            QCOMPARE(QJsonDocument::fromJson(written).array(), after.toArray());
            QCOMPARE(written, toCacheJson(after)); // indented by two spaces
        }
    }

    void find_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("content"); // null: no file
        QTest::addColumn<QJsonValue>("key");
        QTest::addColumn<QJsonValue>("found");
        // Id 3 appears twice with different tags, so the row below can tell which of the two is
        // returned.
        const QJsonArray animes{rec(1, "A"), rec(3, "C1"), rec(3, "C2")};
        QTest::newRow("anime: the first with the id")
            << "anime" << fileOf(animes) << QJsonValue(3) << QJsonValue(rec(3, "C1"));
        // A record that isn't found gives a JSON null. A missing or broken file gives the same
        // answer, as the later rows show.
        QTest::newRow("anime: none") << "anime" << fileOf(animes) << QJsonValue(4)
                                     << QJsonValue(QJsonValue::Null);
        QTest::newRow("anime: text id")
            << "anime" << fileOf(animes) << QJsonValue("3") << QJsonValue(QJsonValue::Null);
        QTest::newRow("anime: no file")
            << "anime" << QByteArray() << QJsonValue(1) << QJsonValue(QJsonValue::Null);
        QTest::newRow("anime: broken file")
            << "anime" << QByteArray("[") << QJsonValue(1) << QJsonValue(QJsonValue::Null);

        // One user's username looks like an id, another's id like a username.
        const QJsonArray users{user("x-9", "a-1"), user("alice", "bob"), user("a-1", "alice")};
        // The hyphen makes the key an id, and the first user, whose username is "a-1", is passed
        // over.
        QTest::newRow("user: hyphen matches the id only")
            << "user" << fileOf(users) << QJsonValue("a-1") << QJsonValue(user("a-1", "alice"));
        // Without a hyphen the key is a username, so the second user, whose id is "alice", is
        // passed over.
        QTest::newRow("user: no hyphen matches the username only")
            << "user" << fileOf(users) << QJsonValue("alice") << QJsonValue(user("a-1", "alice"));
        // The only user has the id "alice", but the form of the key decides the field, and there
        // is no second attempt with the other one.
        QTest::newRow("user: id without hyphen is no username")
            << "user" << fileOf({user("alice", "bob")}) << QJsonValue("alice")
            << QJsonValue(QJsonValue::Null);
        QTest::newRow("user: username with hyphen is no id")
            << "user" << fileOf({user("x-9", "a-1")}) << QJsonValue("a-1") << QJsonValue(QJsonValue::Null);
        QTest::newRow("user: no file")
            << "user" << QByteArray() << QJsonValue("bob") << QJsonValue(QJsonValue::Null);
    }
    void find()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, content);
        QFETCH(QJsonValue, key);
        QFETCH(QJsonValue, found);
        test::StorageFixture f;
        RecordCaches caches(f.cache);
        const QString file = operation == "user" ? RecordCaches::userFile : RecordCaches::animeFile;
        if (!content.isNull())
            QVERIFY(f.put(file, content));
        // The anime key is passed on as a JSON value so that 3 and "3" stay different; a user key
        // is plain text.
        const QJsonValue result = operation == "user" ? QCoro::waitFor(caches.findCachedUser(key.toString()))
                                                      : QCoro::waitFor(caches.findCachedAnime(key));
        QCOMPARE(result, found);
        QCOMPARE(f.bytes(file), content); // looking changes nothing
    }

    // The home blocks, the search page and the anime page can all merge into
    // "animes.json" at nearly the same time: no merge may lose another's
    // records, whatever order the workers finish in.
    void mergesStartedTogetherLoseNothing()
    {
        test::StorageFixture f;
        RecordCaches caches(f.cache);
        QJsonArray held;
        // A long list gives each merge real work between reading and writing the file, the stretch
        // in which another merge could slip in.
        for (int id = 1; id <= 2000; ++id)
            held.append(rec(id, "held"));
        QVERIFY(f.put(RecordCaches::animeFile, fileOf(held)));

        QSet<int> expected;
        for (int id = 1; id <= 2000; ++id)
            expected.insert(id);
        std::vector<QCoro::Task<void>> merges;
        for (int block = 0; block < 5; ++block) {
            QJsonArray list;
            for (int i = 0; i < 15; ++i) {
                // Blocks are 100 apart and use 15 ids each, so they don't overlap: block 2 runs
                // from 10200 to 10214.
                const int id = 10000 + block * 100 + i;
                list.append(rec(id, "block"));
                expected.insert(id);
            }
            // By the list rule this record must be dropped five times over, leaving the tag
            // "held".
            list.append(rec(1, "must not replace")); // already held
            merges.push_back(caches.cacheAnimeList(list));
            merges.push_back(caches.cacheAnime(rec(20000 + block, "page")));
            expected.insert(20000 + block);
            // Ids 2 to 6 are already in the file, so these merges replace records and add nothing
            // to the expected set.
            merges.push_back(caches.cacheAnime(rec(2 + block, "refreshed")));
        }
        // All 15 merges have been started by now. Waiting inside the loop would have run them one
        // by one and tested nothing.
        for (auto &merge : merges)
            QCoro::waitFor(merge);

        const QJsonArray result = QJsonDocument::fromJson(f.bytes(RecordCaches::animeFile)).array();
        // A multi-hash keeps repeated ids, which a plain hash would silently fold into one.
        QMultiHash<int, QString> tags;
        for (const auto &entry : result)
            tags.insert(entry.toObject().value("id").toInt(), entry.toObject().value("tag").toString());
        // A merge that worked from stale content would drop the records of another, and their ids
        // would be missing here.
        QCOMPARE(QSet<int>(tags.keyBegin(), tags.keyEnd()), expected);
        // 2000 held, 75 from the blocks and 5 from the page make 2080. A larger count would mean
        // that some id is in the file twice, which the set above can't show.
        QCOMPARE(tags.size(), expected.size()); // every id once
        QCOMPARE(tags.value(1), "held");
        // The refreshed records must have survived the merges that came after them, not merely
        // been written once.
        for (int block = 0; block < 5; ++block)
            QCOMPARE(tags.value(2 + block), "refreshed");
    }
};

QTEST_GUILESS_MAIN(TestRecordCaches)
#include "tst_recordcaches.moc"
