/*
 * Checks the state a Store keeps for the pages and the text formatTime makes from a count of
 * seconds. Each test that needs a Store builds its own, so nothing carries over from one to the
 * next, and reads it back through its getters or counts its change signals with QSignalSpy. Qt
 * Test runs a slot once for each row its _data partner adds, so a new case there needs only a new
 * row.
 */
#include "ui/store/format.h"
#include "ui/store/store.h"

#include <QSignalSpy>
#include <QTest>

#include <limits>

using vokarin::Store;

class TestStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startsOnHomeWithEmptyProps()
    {
        Store s;
        QCOMPARE(s.currentPage(), QStringLiteral("index"));
        QCOMPARE(s.currentPageLoading(), QStringLiteral("index"));
        QVERIFY(s.pageProps().isObject());
        QVERIFY(s.pageProps().toObject().isEmpty());
        QVERIFY(s.userInfo().isNull());
        QVERIFY(s.homePageLists().isEmpty());
    }

    void pageSwitchIsTwoPhases()
    {
        Store s;
        QSignalSpy pageSpy(&s, &Store::currentPageChanged);
        s.setPage(QStringLiteral("search"));
        QCOMPARE(s.currentPage(), QStringLiteral("loading"));
        QCOMPARE(s.currentPageLoading(), QStringLiteral("search"));
        // A second switch while loading only changes what is pending.
        s.setPage(QStringLiteral("friends"));
        QCOMPARE(s.currentPage(), QStringLiteral("loading"));
        QCOMPARE(s.currentPageLoading(), QStringLiteral("friends"));
        // One signal for two calls: the second setPage leaves the current page at "loading", so
        // nothing changed for its listeners.
        QCOMPARE(pageSpy.count(), 1);
        // The second phase shows the page it is given, not the pending one: "search" appears while
        // "friends" stays pending.
        s.setPage2(QStringLiteral("search"));
        QCOMPARE(s.currentPage(), QStringLiteral("search"));
        QCOMPARE(s.currentPageLoading(), QStringLiteral("friends"));
    }

    void pagePropsAreReplacedWhole()
    {
        Store s;
        s.setPageProps(
            QJsonObject{{QStringLiteral("id"), 5}, {QStringLiteral("username"), QStringLiteral("a")}});
        s.setPageProps(QJsonObject{{QStringLiteral("id"), 7}});
        QCOMPARE(s.pageProps().toObject(), (QJsonObject{{QStringLiteral("id"), 7}}));
        // Undefined reads back as null, and the object set before it is gone.
        s.setPageProps(QJsonValue(QJsonValue::Undefined));
        QVERIFY(s.pageProps().isNull());
    }

    void addHomeBlock_data()
    {
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("expectedTitles");
        QTest::addColumn<int>("expectedVersionOfA");
        QTest::newRow("new titles append") << QStringList{"A", "B"} << QStringList{"A", "B"} << 0;
        QTest::newRow("same title replaces and moves to end")
            << QStringList{"A", "B", "A"} << QStringList{"B", "A"} << 2;
        QTest::newRow("repeat of the last stays last") << QStringList{"A", "A"} << QStringList{"A"} << 1;
    }

    void addHomeBlock()
    {
        QFETCH(QStringList, added);
        QFETCH(QStringList, expectedTitles);
        QFETCH(int, expectedVersionOfA);
        Store s;
        // The loop index goes into the block as its version: adding A, B, A gives the last A the
        // value 2, which shows that its content was replaced and not just moved.
        for (int i = 0; i < added.size(); ++i)
            s.addHomeBlock({{QStringLiteral("title"), added[i]}, {QStringLiteral("animes"), QJsonArray{i}}});
        QStringList titles;
        for (const QJsonValue &b : s.homePageLists()) {
            titles << b[QStringLiteral("title")].toString();
            if (b[QStringLiteral("title")] == QStringLiteral("A"))
                QCOMPARE(b[QStringLiteral("animes")].toArray().first().toInt(), expectedVersionOfA);
        }
        QCOMPARE(titles, expectedTitles);
    }

    void unchangedValueDoesNotNotify()
    {
        Store s;
        const QJsonObject user{{QStringLiteral("id"), 1}, {QStringLiteral("username"), QStringLiteral("u")}};
        QSignalSpy spy(&s, &Store::userInfoChanged);
        s.setUserInfo(user);
        s.setUserInfo(user);
        // The second call passes an equal object, so only the first one notifies.
        QCOMPARE(spy.count(), 1);
        s.setUserInfo(QJsonValue(QJsonValue::Null));
        QCOMPARE(spy.count(), 2);
        QVERIFY(s.userInfo().isNull());
    }

    void formatTime_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << "~";
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "~";
        // Text is not parsed, even when it spells a number.
        QTest::newRow("text") << QJsonValue(QStringLiteral("12")) << "~";
        QTest::newRow("negative") << QJsonValue(-1) << "~";
        QTest::newRow("zero") << QJsonValue(0) << "00:00";
        QTest::newRow("59") << QJsonValue(59) << "00:59";
        QTest::newRow("754") << QJsonValue(754) << "12:34";
        QTest::newRow("3599") << QJsonValue(3599) << "59:59";
        // Hours appear from 3600 seconds on; one second less still gives minutes and seconds
        // alone.
        QTest::newRow("3600") << QJsonValue(3600) << "01:00:00";
        QTest::newRow("3661") << QJsonValue(3661) << "01:01:01";
        // Hours neither wrap into days nor stop at two digits: 360000 / 3600 = 100.
        QTest::newRow("360000") << QJsonValue(360000) << "100:00:00";
        // 61.9 is cut to 61 seconds; rounding would give 01:02.
        QTest::newRow("fraction dropped") << QJsonValue(61.9) << "01:01";
        QTest::newRow("infinite") << QJsonValue(std::numeric_limits<double>::infinity()) << "~";
    }

    void formatTime()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, expected);
        QCOMPARE(vokarin::formatTime(value), expected);
    }
};

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"
