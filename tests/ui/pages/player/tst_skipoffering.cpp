// The skip buttons' rules without a player: which moments of an answer are
// offered under each category, the lookup with its lead, the skip history
// carried from one visit to the next, and the offering with its countdown
// driven tick by tick.

#include "services/preferences/preferences.h"
#include "ui/pages/player/skipoffering.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <memory>

using namespace vokarin;

namespace {

// Test data that does not parse aborts the whole run through qFatal. Otherwise a typo in a row
// would come back as an empty list, and the rows that expect nothing would pass for the wrong
// reason.
QJsonArray array(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad test data: %s", qPrintable(error.errorString()));
    return doc.array();
}

// The ids of `moments` (or their type when they have none), space-joined.
QString names(const QJsonArray &moments)
{
    QStringList list;
    // An absent id reads as undefined, so the moment is named by its type. Going through a variant
    // prints a numeric id as plain text, so 1 becomes "1" and can be compared with the rows.
    for (const QJsonValue &m : moments)
        list << (m[QStringLiteral("id")].isUndefined() ? m[QStringLiteral("momentType")].toString()
                                                       : m[QStringLiteral("id")].toVariant().toString());
    return list.join(QLatin1Char(' '));
}

// An episode's answer in two translations: moderated or not, and records
// with damaged fields.
const char *const kAnswer = R"([
    {"id": 1, "from": 10, "to": 30, "translation": "A", "moderated": true, "momentType": "opening"},
    {"id": 2, "from": 90, "to": 100, "translation": "A", "moderated": false, "momentType": "ending"},
    {"id": 3, "from": 10, "to": 30, "translation": "B", "moderated": true, "momentType": "opening"},
    {"id": 4, "from": 50, "to": 60, "translation": "A", "moderated": "true", "momentType": "recap"},
    {"from": 70, "to": 80, "translation": "A", "moderated": true, "momentType": "idless"},
    {"id": 6, "from": 5, "to": 6, "translation": ["A"], "moderated": true},
    "junk", 17, null
])";

// The preference store of one visit, in a file of its own.
struct Visit {
    // The order of these members matters. Each one is built from the one before it, and
    // destruction runs in reverse, so the settings write out their last values while the directory
    // still exists.
    QTemporaryDir dir;
    QSettings settings{dir.filePath(QStringLiteral("preferences.ini")), QSettings::IniFormat};
    // The tests write to the settings after this object is built and expect the preferences to see
    // the new value. Reading the store once at construction and keeping the result would break
    // them.
    Preferences preferences{settings};
};

} // namespace

// Qt Test pairs each slot with the slot of the same name ending in _data. It runs the test once
// per row, and QFETCH picks the columns up by name, so a column and its fetch must agree in both
// name and type.
class TestSkipOffering : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void categoryFilter_data()
    {
        // The column holds a variant rather than a string so that a row can tell a missing key
        // from a stored empty string. Both are expected to mean moderated only.
        QTest::addColumn<QVariant>("stored"); // invalid: the key is absent
        QTest::addColumn<QString>("translation");
        QTest::addColumn<QString>("kept");
        // Of the records in translation A, only id 1 and the one without id have a true boolean in
        // "moderated". Id 2 has false and id 4 has the text "true", which does not count. Id 6 is
        // moderated, but its translation is a list and so matches no name.
        QTest::newRow("absent: moderated only") << QVariant() << "A"
                                                << "1 idless";
        QTest::newRow("empty: moderated only") << QVariant(QString()) << "A"
                                               << "1 idless";
        // A single character falls back to moderated only, like an empty value, while the longer
        // unknown word "everything" further down lets all moments through. The two rows together
        // fix that difference.
        QTest::newRow("one character: moderated only") << QVariant(QStringLiteral("x")) << "A"
                                                       << "1 idless";
        QTest::newRow("verified") << QVariant(QStringLiteral("verified")) << "A"
                                  << "1 idless";
        QTest::newRow("none") << QVariant(QStringLiteral("none")) << "A"
                              << "";
        // Here moderation is ignored, so ids 2 and 4 come back. Id 6 still drops out for its
        // translation, and the entries that are not objects are left out as well.
        QTest::newRow("all, in the answer's order") << QVariant(QStringLiteral("all")) << "A"
                                                    << "1 2 4 idless";
        QTest::newRow("an unknown word lets all through") << QVariant(QStringLiteral("everything")) << "A"
                                                          << "1 2 4 idless";
        QTest::newRow("another translation") << QVariant(QStringLiteral("all")) << "B"
                                             << "3";
        QTest::newRow("a translation nobody marked") << QVariant(QStringLiteral("all")) << "C"
                                                     << "";
    }
    void categoryFilter()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, translation);
        QFETCH(QString, kept);
        Visit visit;
        // The key is left unwritten for an invalid variant. Storing one would still create the
        // key, and the row would no longer test an absent preference.
        if (stored.isValid())
            visit.settings.setValue(Preferences::skipsCategoryKey, stored);
        // The category goes through the preferences instead of straight from the row, so any
        // fallback made while reading the stored value is tested together with the filter.
        const QJsonArray moments =
            momentsToOffer(array(QString::fromUtf8(kAnswer)), translation, visit.preferences.skipsCategory());
        // Comparing the joined names checks the order as well as the choice, so a filter that
        // sorted or regrouped the moments would fail.
        QCOMPARE(names(moments), kept);
    }

    void answerThatIsNoList()
    {
        // An object in place of the list must give an empty result, even though the object has an
        // id and the category is "all".
        QVERIFY(
            momentsToOffer(QJsonObject{{QStringLiteral("id"), 1}}, QStringLiteral("A"), QStringLiteral("all"))
                .isEmpty());
    }

    void findSkipAt_data()
    {
        QTest::addColumn<QString>("moments");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("lead");
        QTest::addColumn<QString>("found"); // "": none
        // The two moments overlap from 170 to 180. With a lead of 2, the first can be found from
        // 88 to 180 and the second from 168 to 200, both ends included.
        const QString two = R"([{"id": 1, "from": 90, "to": 180}, {"id": 2, "from": 170, "to": 200}])";
        QTest::newRow("before the lead") << two << 87.9 << 2.0 << "";
        QTest::newRow("the lead's first second") << two << 88.0 << 2.0 << "1";
        QTest::newRow("no lead: not yet") << two << 89.0 << 0.0 << "";
        QTest::newRow("the start, no lead") << two << 90.0 << 0.0 << "1";
        QTest::newRow("the end is inside") << two << 180.0 << 2.0 << "1";
        QTest::newRow("past the end") << two << 200.5 << 0.0 << "";
        QTest::newRow("overlap: the first in list order") << two << 175.0 << 0.0 << "1";
        // At 169 the second moment is already within its lead, as 170 - 2 = 168, but the first
        // runs until 180 and stands earlier in the list, so it wins.
        QTest::newRow("overlap in the lead of the second") << two << 169.0 << 2.0 << "1";
        QTest::newRow("only the second") << two << 190.0 << 2.0 << "2";
        QTest::newRow("empty list") << "[]" << 10.0 << 2.0 << "";
        QTest::newRow("start after end") << R"([{"id": 1, "from": 30, "to": 10}])" << 20.0 << 2.0 << "";
        // This catches what the row before cannot. With a lead of 2 the window would be 9 to 10,
        // and 10 lies inside it, so comparing the position with both ends is not enough: a start
        // after the end has to rule the moment out by itself.
        QTest::newRow("start after end, at its end")
            << R"([{"id": 1, "from": 11, "to": 10}])" << 10.0 << 2.0 << "";
        // Position 5 lies between -5 and 10, so nothing but the negative start can keep this
        // moment from being found.
        QTest::newRow("negative start") << R"([{"id": 1, "from": -5, "to": 10}])" << 5.0 << 0.0 << "";
        QTest::newRow("no end") << R"([{"id": 1, "from": 5}])" << 6.0 << 0.0 << "";
        // Times given as text count when they read as numbers, with the spaces around them
        // ignored. The next rows show that words and lists do not.
        QTest::newRow("times as text") << R"([{"id": 1, "from": "5", "to": " 10 "}])" << 6.0 << 0.0 << "1";
        QTest::newRow("a time as words") << R"([{"id": 1, "from": "soon", "to": 10}])" << 6.0 << 0.0 << "";
        QTest::newRow("a time as a list") << R"([{"id": 1, "from": [5], "to": 10}])" << 6.0 << 0.0 << "";
        // A damaged entry must be passed over without ending the search. The first has no usable
        // end and the second is not an object, yet the third, from 5 to 10, is still found at 9.
        QTest::newRow("a damaged moment before a good one")
            << R"([{"id": 1, "from": 9, "to": null}, "x", {"id": 2, "from": 5, "to": 10}])" << 9.0 << 0.0
            << "2";
        // Equal start and end are valid, unlike a start after the end, so the moment is found at
        // exactly that second.
        QTest::newRow("a moment of no length")
            << R"([{"id": 1, "from": 10, "to": 10}])" << 10.0 << 0.0 << "1";
    }
    void findSkipAt()
    {
        QFETCH(QString, moments);
        QFETCH(double, seconds);
        QFETCH(double, lead);
        QFETCH(QString, found);
        // The namespace is needed because this slot has the same name, and inside the class it
        // would hide the free function.
        const QJsonValue moment = vokarin::findSkipAt(seconds, array(moments), lead);
        // No match has to be a null value. An undefined one would fail here, since isNull() is
        // false for it.
        if (found.isEmpty())
            QVERIFY(moment.isNull());
        else
            QCOMPARE(moment[QStringLiteral("id")].toVariant().toString(), found);
    }

    // One visit: the history at opening, the decisions taken in it, and what
    // the next visit finds.
    void history_data()
    {
        QTest::addColumn<QVariant>("before"); // invalid: the key is absent
        QTest::addColumn<QStringList>("decisions");
        QTest::addColumn<QString>("habit");
        QTest::addColumn<QString>("after");
        // Both decisions of the visit share one place at the front of the history. Recording each
        // separately would give skip,skip,skip here.
        QTest::newRow("two skips on a mixed history")
            << QVariant(QStringLiteral("skip,no_skip")) << QStringList{"skip", "skip"} << ""
            << "skip,skip,no_skip";
        QTest::newRow("nothing before") << QVariant() << QStringList{"skip"} << ""
                                        << "skip";
        QTest::newRow("one item") << QVariant(QStringLiteral("skip")) << QStringList{"no_skip"} << ""
                                  << "no_skip,skip";
        // The newest item comes first and three are kept, so adding one to a full history pushes
        // out the last, here the second no_skip.
        QTest::newRow("three items: the oldest goes")
            << QVariant(QStringLiteral("skip,no_skip,no_skip")) << QStringList{"no_skip"} << ""
            << "no_skip,skip,no_skip";
        QTest::newRow("the last decision of a visit wins")
            << QVariant(QStringLiteral("no_skip,skip")) << QStringList{"skip", "no_skip"} << ""
            << "no_skip,no_skip,skip";
        QTest::newRow("skipping by habit")
            << QVariant(QStringLiteral("skip,skip")) << QStringList{"skip"} << "skip"
            << "skip,skip,skip";
        QTest::newRow("watching by habit")
            << QVariant(QStringLiteral("no_skip,no_skip,skip")) << QStringList{"no_skip"} << "no_skip"
            << "no_skip,no_skip,no_skip";
        QTest::newRow("empty items dropped")
            << QVariant(QStringLiteral(",skip,,skip,")) << QStringList{"no_skip"} << "skip"
            << "no_skip,skip,skip";
        // Words other than the two decisions are dropped before the habit is worked out, so the
        // two skips become neighbours and count as a habit. The cleaned list is what gets written
        // back.
        QTest::newRow("foreign words never stored again")
            << QVariant(QStringLiteral("maybe,skip,<b>,skip")) << QStringList{"no_skip"} << "skip"
            << "no_skip,skip,skip";
        // Four items are more than a decision would leave in place. They survive because a visit
        // without a decision writes nothing, not even a shortened list.
        QTest::newRow("no decision: the history stays")
            << QVariant(QStringLiteral("skip,skip,skip,skip")) << QStringList{} << "skip"
            << "skip,skip,skip,skip";
    }
    void history()
    {
        QFETCH(QVariant, before);
        QFETCH(QStringList, decisions);
        QFETCH(QString, habit);
        QFETCH(QString, after);
        Visit visit;
        if (before.isValid())
            visit.settings.setValue(Preferences::lastSkipActionsKey, before);
        // Decision i is taken on moment i, so a row may hold at most two decisions unless moments
        // are added here.
        const QJsonArray moments = array(QStringLiteral(R"([{"id": 1, "from": 10, "to": 20},
                                                            {"id": 2, "from": 30, "to": 40}])"));
        SkipOffering offering(visit.preferences);
        // The habit is checked before any decision, since it comes from the history the visit
        // started with.
        QCOMPARE(habitualDecision(offering.history()), habit);
        // Each decision on a moment of its own, by the buttons.
        for (int i = 0; i < decisions.size(); ++i) {
            // Moving to the next moment's start is what brings the buttons back, as a moment that
            // was decided on is not offered again.
            offering.positionChanged(moments[i][QStringLiteral("from")].toDouble(), moments);
            QVERIFY(offering.offered().isObject());
            if (decisions[i] == skipDecision)
                QVERIFY(offering.skip().has_value());
            else
                offering.watch();
        }
        // The offering is still alive here, so the history has to be stored by the decision itself
        // and not when the screen closes.
        QCOMPARE(visit.settings.value(Preferences::lastSkipActionsKey).toString(), after);
        // The next visit decides by habit when the first two agree.
        const QStringList next = after.split(QLatin1Char(','));
        // The expected habit is worked out from the row's own text: "no_skip,no_skip,skip" gives
        // no_skip, while "no_skip,skip" or a single item gives none.
        const QString expected = next.size() >= 2 && next[0] == next[1] ? next[0] : QString();
        QCOMPARE(habitualDecision(skipHistory(visit.preferences.lastSkipActions())), expected);
    }

    void countdownRunsOnlyWhilePlaying_data()
    {
        // NaN stands for an unknown time. It is not equal to 0, so a check for zero alone would
        // let the countdown run; the time has to be shown to be above zero.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("buffering");
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("duration");
        QTest::addColumn<bool>("runs");
        QTest::newRow("playing") << false << false << 12.0 << 40.0 << true;
        QTest::newRow("paused") << true << false << 12.0 << 40.0 << false;
        QTest::newRow("buffering") << false << true << 12.0 << 40.0 << false;
        QTest::newRow("paused while buffering") << true << true << 12.0 << 40.0 << false;
        QTest::newRow("position 0") << false << false << 0.0 << 40.0 << false;
        QTest::newRow("position unknown") << false << false << nan << 40.0 << false;
        QTest::newRow("duration 0") << false << false << 12.0 << 0.0 << false;
        QTest::newRow("duration unknown") << false << false << 12.0 << nan << false;
    }
    void countdownRunsOnlyWhilePlaying()
    {
        QFETCH(bool, paused);
        QFETCH(bool, buffering);
        QFETCH(double, position);
        QFETCH(double, duration);
        QFETCH(bool, runs);
        QCOMPARE(countdownRuns(paused, buffering, position, duration), runs);
    }

    // Steps, space-separated: a number is a shown position; "skip" and
    // "watch" are the buttons; "play:N" and "halt:N" are N ticks of the
    // countdown's clock while the video plays or does not. After each step
    // the trace holds the offered moment's id ("-" when none), the
    // countdown's milliseconds left while one runs ("(4990)"), and a seek
    // asked for ("@30").
    void offering_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("trace");
        QTest::addColumn<QString>("after");
        // Moment 1 runs from 10 to 30, so 8 is the first position offered, 30 still counts and
        // 30.5 does not. The dash at 7.9 also shows that moment 8 is rejected, as its range of -3
        // to 80 would otherwise match.
        QTest::newRow("offered 2 s early, kept to the end, gone after it") << ""
                                                                           << "7.9 8 20 30 30.5"
                                                                           << "- 1 1 1 -"
                                                                           << "";
        // Position 30 is still inside the moment, so the seek's own landing point would bring the
        // buttons back if the skip were not remembered.
        QTest::newRow("a skip seeks to the end and hides at once; not offered again") << ""
                                                                                      << "9 skip 30 31 12 8"
                                                                                      << "1 -@30 - - - -"
                                                                                      << "skip";
        QTest::newRow("watched: hidden at once, not offered again") << ""
                                                                    << "9 watch 10 31 12"
                                                                    << "1 - - - -"
                                                                    << "no_skip";
        QTest::newRow("offered once per screen, also without a decision") << ""
                                                                          << "9 31 12 9"
                                                                          << "1 - - -"
                                                                          << "";
        QTest::newRow("from one moment straight into the next") << ""
                                                                << "25 38 45 51"
                                                                << "1 2 2 -"
                                                                << "";
        // At 20 the position is inside moment 1, which has had its turn. The buttons of moment 2
        // must go all the same, not stay because nothing new is offered.
        QTest::newRow("a moment offered before does not keep the buttons of another") << ""
                                                                                      << "9 38 20"
                                                                                      << "1 2 -"
                                                                                      << "";
        QTest::newRow("position 0 changes nothing") << ""
                                                    << "9 0"
                                                    << "1 1"
                                                    << "";
        // The stored habit would start a countdown for a moment with an id. Here 600 ticks change
        // nothing, the buttons neither hide the moment nor seek, and no decision is recorded.
        QTest::newRow("without id: offered, the buttons do nothing") << "skip,skip"
                                                                     << "60 skip watch play:600 61"
                                                                     << "idless idless idless idless idless"
                                                                     << "skip,skip";
        QTest::newRow("no habit: nothing counts down") << "skip,no_skip"
                                                       << "9 play:600 20"
                                                       << "1 1 1"
                                                       << "skip,no_skip";
        // A tick is worth 10 ms: one leaves 4990, 499 leave 10, and the 500th skips to the end at
        // 30. The automatic skip is recorded just like a click.
        QTest::newRow("habit skip: 5 s of playing, then the skip") << "skip,skip"
                                                                   << "9 play:1 play:498 play:1 30 31"
                                                                   << "1(5000) 1(4990) 1(10) -@30 - -"
                                                                   << "skip,skip,skip";
        // The 6000 halted ticks outlast the whole countdown, yet 2500 ms remain after them.
        // Playing then goes on from there: 249 ticks leave 10 ms and one more skips.
        QTest::newRow("habit skip: a pause holds the countdown")
            << "skip,skip"
            << "9 play:250 halt:6000 play:249 halt:1 play:1"
            << "1(5000) 1(2500) 1(2500) 1(10) 1(10) -@30"
            << "skip,skip,skip";
        QTest::newRow("habit no_skip: 5 s of playing, hidden, recorded") << "no_skip,no_skip"
                                                                         << "9 play:500 20 12"
                                                                         << "1(5000) - - -"
                                                                         << "no_skip,no_skip,no_skip";
        QTest::newRow("a click ends the countdown") << "skip,skip"
                                                    << "9 play:100 watch play:500 20"
                                                    << "1(5000) 1(4000) - - -"
                                                    << "no_skip,skip,skip";
        // Leaving at 31 drops the 4000 ms that were left. The later ticks neither seek nor record
        // anything, and going back to 12 does not start the countdown again.
        QTest::newRow("leaving the moment ends the countdown without acting") << "skip,skip"
                                                                              << "9 play:100 31 play:500 12"
                                                                              << "1(5000) 1(4000) - - -"
                                                                              << "skip,skip";
        // Position 38 is within the lead of moment 2, so the count starts afresh at 5000 instead
        // of going on from 4000, and the seek goes to that moment's end at 50.
        QTest::newRow("a newly offered moment starts its own countdown") << "skip,skip"
                                                                         << "25 play:100 38 play:500"
                                                                         << "1(5000) 1(4000) 2(5000) -@50"
                                                                         << "skip,skip,skip";
        QTest::newRow("times as text: the skip seeks to the number") << ""
                                                                     << "98 skip"
                                                                     << "5 -@110"
                                                                     << "skip";
        // The seek is the moment's own end, not limited to any video length. QString::number
        // prints 1000000 with six significant digits, hence 1e+06.
        QTest::newRow("a skip by habit on a moment past the video's end") << "skip,skip"
                                                                          << "118 play:500"
                                                                          << "3(5000) -@1e+06"
                                                                          << "skip,skip,skip";
    }
    void offering()
    {
        QFETCH(QString, stored);
        QFETCH(QString, steps);
        QFETCH(QString, trace);
        QFETCH(QString, after);
        // Contiguous moments 1 and 2, one without id, one with its times as
        // text, one running far past any video, and damaged ones that are
        // never offered.
        const QJsonArray moments = array(QStringLiteral(R"([
            {"id": 1, "from": 10, "to": 30},
            {"id": 2, "from": 40, "to": 50},
            {"from": 60, "to": 65, "momentType": "idless"},
            {"id": 7, "from": 71, "to": 70},
            {"id": 8, "from": -3, "to": 80},
            {"id": 9, "from": 85},
            {"id": 5, "from": " 100", "to": "110"},
            {"id": 3, "from": 120, "to": 1000000}
        ])"));
        Visit visit;
        if (!stored.isEmpty())
            visit.settings.setValue(Preferences::lastSkipActionsKey, stored);
        SkipOffering offering(visit.preferences);
        QStringList seen;
        for (const QString &step : steps.split(QLatin1Char(' '))) {
            std::optional<double> seek;
            if (step == QLatin1String("skip")) {
                seek = offering.skip();
            } else if (step == QLatin1String("watch")) {
                offering.watch();
            } else if (step.startsWith(QLatin1String("play:")) || step.startsWith(QLatin1String("halt:"))) {
                const bool playing = step.startsWith(QLatin1String("play:"));
                // The loop stops at the first seek, since a later tick would overwrite it with an
                // empty result and the trace would lose it. Both prefixes are five characters
                // long, so one mid(5) serves for play and halt.
                for (int n = step.mid(5).toInt(); n > 0 && !seek; --n)
                    seek = offering.tick(playing);
            } else {
                // Whatever is not a known word is read as a position. A misspelt step becomes 0,
                // which changes nothing in the offering, so it shows up only as a repeated entry
                // in the trace.
                offering.positionChanged(step.toDouble(), moments);
            }
            const QJsonValue offered = offering.offered();
            QString entry = offered.isNull() ? QStringLiteral("-") : names(QJsonArray{offered});
            if (offering.counting())
                entry += QStringLiteral("(%1)").arg(offering.countdownLeft());
            if (seek)
                entry += QLatin1Char('@') + QString::number(*seek);
            seen << entry;
        }
        QCOMPARE(seen.join(QLatin1Char(' ')), trace);
        // An empty expectation also covers a key that was never written, so those rows check that
        // merely offering a moment stores nothing.
        QCOMPARE(visit.settings.value(Preferences::lastSkipActionsKey).toString(), after);
    }
};

// No window or display is needed, as the clock is driven by calls to tick(). The moc include below
// has to stay because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSkipOffering)
#include "tst_skipoffering.moc"
