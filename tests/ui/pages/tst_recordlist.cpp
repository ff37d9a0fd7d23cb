// The list model of the pages' lists: a new list touches only what differs.
// Each case goes from one list to the next and reads the signals a view
// would act on, in order; Qt's model tester checks they are consistent.

#include "ui/pages/recordlist.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using vokarin::RecordList;

namespace {

// A list written as words: "a" is the record {"id": "a", "v": 1}; "a=2" the
// same record with "v": 2; "a/w" shows the line "w" beside it; "_" is a
// record without an id.
QList<RecordList::Row> rowsOf(const QString &words)
{
    // An empty string gives no rows at all, since empty parts are skipped.
    QList<RecordList::Row> rows;
    for (const QString &word : words.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // For "a=2/w" this takes "w", leaving "a=2" to split into id "a" and v "2". Without a
        // slash the line is empty but still present, so rows differ in its value, not in their
        // keys.
        const QString line = word.section(QLatin1Char('/'), 1);
        const QString record = word.section(QLatin1Char('/'), 0, 0);
        const QString id = record.section(QLatin1Char('='), 0, 0);
        const QString v = record.section(QLatin1Char('='), 1);
        QJsonObject object{{"v", v.isEmpty() ? 1 : v.toInt()}};
        if (id != QLatin1String("_"))
            object.insert(QStringLiteral("id"), id);
        rows.append({object, {{QStringLiteral("line"), line}}});
    }
    return rows;
}

// What a view hears from the list, one entry a signal.
class Heard : public QObject {
public:
    explicit Heard(RecordList &list)
    {
        // Both ends are inclusive and always printed: "insert 2-3" is two rows, "insert 0-0" one.
        connect(&list, &RecordList::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
            log << QStringLiteral("insert %1-%2").arg(first).arg(last);
        });
        connect(&list, &RecordList::rowsRemoved, this, [this](const QModelIndex &, int first, int last) {
            log << QStringLiteral("remove %1-%2").arg(first).arg(last);
        });
        // The target is the row before which the moved one lands, counted before the move. For the
        // upward moves expected below, that is also its final row.
        connect(&list, &RecordList::rowsMoved, this,
                [this](const QModelIndex &, int first, int, const QModelIndex &, int to) {
                    log << QStringLiteral("move %1->%2").arg(first).arg(to);
                });
        // No case expects a reset, so a list that resets instead of updating in place fails the
        // comparison.
        connect(&list, &RecordList::modelReset, this, [this] { log << QStringLiteral("reset"); });
        connect(&list, &RecordList::dataChanged, this,
                [this, &list](const QModelIndex &top, const QModelIndex &bottom, const QList<int> &roles) {
                    // Names keep the order in which the signal carries the roles, so "record,line"
                    // and "line,record" would not compare equal.
                    QStringList names;
                    for (int role : roles)
                        names << QString::fromUtf8(list.roleNames().value(role));
                    QString rows = QString::number(top.row());
                    // Unlike inserts and removals, a single changed row is printed as one number.
                    if (bottom.row() != top.row())
                        rows += QLatin1Char('-') + QString::number(bottom.row());
                    log << QStringLiteral("change %1 %2").arg(rows, names.join(QLatin1Char(',')));
                });
    }
    QStringList log;
};

} // namespace

class TestRecordList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void updatesRowsInPlace_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("heard");

        QTest::newRow("unchanged: nothing") << "a b/w c"
                                            << "a b/w c" << QStringList();
        // Only the role that differs is to be announced, so the expected entry names "line" and
        // leaves out "record".
        QTest::newRow("one line changes") << "a b c"
                                          << "a b/w c" << QStringList{"change 1 line"};
        QTest::newRow("one record changes") << "a b c"
                                            << "a b=2 c" << QStringList{"change 1 record"};
        QTest::newRow("both change") << "a"
                                     << "a=2/w" << QStringList{"change 0 record,line"};
        QTest::newRow("from empty") << ""
                                    << "a b" << QStringList{"insert 0-1"};
        QTest::newRow("appended") << "a b"
                                  << "a b c d" << QStringList{"insert 2-3"};
        QTest::newRow("put in front") << "b"
                                      << "a b" << QStringList{"insert 0-0"};
        QTest::newRow("emptied") << "a b"
                                 << "" << QStringList{"remove 0-1"};
        // Neighbours that go together are expected as one signal for the whole range.
        QTest::newRow("taken from the middle") << "a b c d"
                                               << "a d" << QStringList{"remove 1-2"};
        // Removing from the back leaves the numbers of earlier rows valid: e goes at 4, c at 2 and
        // a at 0, each still at its row in the old list.
        QTest::newRow("taken apart, last first")
            << "a b c d e"
            << "b d" << QStringList{"remove 4-4", "remove 2-2", "remove 0-0"};
        // No id is shared, so the whole old range goes before the new one comes.
        QTest::newRow("a new page") << "a b"
                                    << "c d" << QStringList{"remove 0-1", "insert 0-1"};
        // The change comes last and uses final row numbers: b leaves row 1, x takes it, and c is
        // back at 2 when its line changes.
        QTest::newRow("one replaced, the next changed")
            << "a b c"
            << "a x c/w" << QStringList{"remove 1-1", "insert 1-1", "change 2 line"};
        // One move is enough: a and b shift down by themselves when c is put before them.
        QTest::newRow("the last comes first") << "a b c"
                                              << "c a b" << QStringList{"move 2->0"};
        // The first move gives "c a b", the second takes b from 2 to 1 for "c b a"; a needs no
        // move of its own.
        QTest::newRow("reversed") << "a b c"
                                  << "c b a" << QStringList{"move 2->0", "move 2->1"};
        // The change names row 0, where b stands after its move, not row 1 where it was.
        QTest::newRow("moved and changed") << "a b"
                                           << "b/w a" << QStringList{"move 1->0", "change 0 line"};
        // Fixes the order of removal, move and insertion: "a b c" becomes "a c", then "c a", then
        // "c x a".
        QTest::newRow("kept, gone and new at once")
            << "a b c"
            << "c x a" << QStringList{"remove 1-1", "move 1->0", "insert 1-1"};
        // With no id to go by, the equal content {"v": 1} is what keeps the row.
        QTest::newRow("without an id: the same while unchanged") << "_ a"
                                                                 << "_ a/w" << QStringList{"change 1 line"};
        // Nothing ties the new record to the old one, so a replacement is expected and not "change
        // 0 record".
        QTest::newRow("without an id: another record once changed")
            << "_"
            << "_=2" << QStringList{"remove 0-0", "insert 0-0"};
        // The first a stays and already has an empty line, so only the second row goes and no
        // change is reported.
        QTest::newRow("an id twice, the first left") << "a a/w"
                                                     << "a" << QStringList{"remove 1-1"};
        // An old row can be matched only once: the first a keeps row 0, and the second is inserted
        // as new.
        QTest::newRow("an id once, then twice") << "a"
                                                << "a a" << QStringList{"insert 1-1"};
    }
    void updatesRowsInPlace()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QStringList, heard);
        RecordList list(QStringLiteral("record"), {QStringLiteral("line")});
        // Attached before the first fill, so the signals of both replacements are checked; in this
        // mode an inconsistency fails the test.
        QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        list.replace(rowsOf(before));
        // Created after the first fill, so the log holds only the step from before to after.
        Heard view(list);

        const QList<RecordList::Row> wanted = rowsOf(after);
        list.replace(wanted);
        QCOMPARE(view.log, heard);
        // The rows are the new list's, as a view reads them.
        QCOMPARE(list.rows(), wanted);
        QCOMPARE(list.rowCount(), int(wanted.size()));
        // Exactly the record role and the one shown role, with none of Qt's default role names
        // left.
        QCOMPARE(int(list.roleNames().size()), 2);
        const int recordRole = list.roleNames().key("record");
        const int lineRole = list.roleNames().key("line");
        for (int i = 0; i < wanted.size(); ++i) {
            QCOMPARE(list.data(list.index(i), recordRole).value<QJsonObject>(), wanted.at(i).record);
            QCOMPARE(list.data(list.index(i), lineRole), wanted.at(i).shown.value(QStringLiteral("line")));
        }
    }

    // A list of records alone keeps only the records, as they were sent.
    void recordsOnly()
    {
        RecordList list(QStringLiteral("anime"));
        // The bare 5 is no object and is dropped, so the third value sent becomes row 1. The ids,
        // one a number and one a string, are both kept as they are.
        const QJsonArray sent{QJsonObject{{"id", 4000}, {"titles", QJsonObject{{"russian", "Имя"}}}}, 5,
                              QJsonObject{{"id", "4007"}}};
        list.replace(sent);
        QCOMPARE(list.records(), (QJsonArray{sent.at(0), sent.at(2)}));
        QCOMPARE(list.data(list.index(1), list.roleNames().key("anime")).value<QJsonObject>(),
                 sent.at(2).toObject());
        // A role the list does not name gives an invalid value, even for a row that exists.
        QVERIFY(!list.data(list.index(1), Qt::DisplayRole).isValid());
    }
};

// A model needs no window, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestRecordList)
#include "tst_recordlist.moc"
