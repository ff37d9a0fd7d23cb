// A home block follows only its own anime in the store's list of blocks: the
// other blocks arriving, or its own list sent again unchanged, must not make
// the view remake its cards.

#include "ui/pages/home/homeblock.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace vokarin;

namespace {

// Text that does not parse, or whose top level is not an array, gives an empty array, so a
// mistyped literal reads as an empty list instead of stopping the test.
QJsonArray blocks(const char *json)
{
    return QJsonDocument::fromJson(json).array();
}

} // namespace

class TestHomeBlock : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives the list followed first, the list followed next, whether that second step
    // must signal, and the records the block must then hold.
    void followsItsOwnAnime_data()
    {
        QTest::addColumn<QJsonArray>("before");
        QTest::addColumn<QJsonArray>("after");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QJsonArray>("animes");

        QTest::newRow("another block arrives")
            << blocks(R"([{"title":"A","animes":[{"id":1}]}])")
            << blocks(R"([{"title":"A","animes":[{"id":1}]},{"title":"B","animes":[{"id":2}]}])") << false
            << blocks(R"([{"id":1}])");
        // A moves from index 0 to index 1, so the block has to be matched by its title, not its
        // position.
        QTest::newRow("its list again, unchanged, moved behind another")
            << blocks(R"([{"title":"A","animes":[{"id":1}]},{"title":"B","animes":[]}])")
            << blocks(R"([{"title":"B","animes":[]},{"title":"A","animes":[{"id":1}]}])") << false
            << blocks(R"([{"id":1}])");
        QTest::newRow("its list changes") << blocks(R"([{"title":"A","animes":[{"id":1}]}])")
                                          << blocks(R"([{"title":"A","animes":[{"id":1},{"id":3}]}])") << true
                                          << blocks(R"([{"id":1},{"id":3}])");
        QTest::newRow("it arrives") << QJsonArray() << blocks(R"([{"title":"A","animes":[{"id":1}]}])")
                                    << true << blocks(R"([{"id":1}])");
        // A block that has received nothing already holds an empty list, so getting one is no
        // change.
        QTest::newRow("it arrives empty")
            << QJsonArray() << blocks(R"([{"title":"A","animes":[]}])") << false << QJsonArray();
        // The 7 counts as an empty list: going from one record to none is a change and signals
        // once.
        QTest::newRow("its list is not a list")
            << blocks(R"([{"title":"A","animes":[{"id":1}]}])") << blocks(R"([{"title":"A","animes":7}])")
            << true << QJsonArray();
    }
    void followsItsOwnAnime()
    {
        QFETCH(QJsonArray, before);
        QFETCH(QJsonArray, after);
        QFETCH(bool, changed);
        QFETCH(QJsonArray, animes);

        HomeBlock block(QStringLiteral("A"));
        block.follow(before);
        // Attached after the first follow, so a signal from taking in `before` is not counted.
        QSignalSpy spy(&block, &HomeBlock::animesChanged);
        block.follow(after);
        QCOMPARE(spy.count(), changed ? 1 : 0);
        QCOMPARE(block.animes(), animes);
    }

    void loadingSignalsOnlyChanges()
    {
        HomeBlock block(QStringLiteral("A"));
        QSignalSpy spy(&block, &HomeBlock::loadingChanged);
        // A new block is not loading, so this sets the value it already has.
        block.setLoading(false);
        QCOMPARE(spy.count(), 0);
        block.setLoading(true);
        // The repeat must add no second signal: the count stays at 1.
        block.setLoading(true);
        QCOMPARE(spy.count(), 1);
        QVERIFY(block.loading());
    }
};

QTEST_GUILESS_MAIN(TestHomeBlock)
#include "tst_homeblock.moc"
