// The fault sweep: the real client under Xvfb against the stand-in, and for
// every endpoint it calls at start-up and on each page, in turn a 500, a
// dropped connection, a 10 s delay and a body that is not JSON, injected
// through the stand-in's control API. Each cell checks that the client stays
// up, that a click still lands, that the page shows what it shows for that
// failure (it keeps what it showed, the texts of its failure), and that every
// file of the cache folder still parses and keeps its shape. One client run
// per page; the faults are switched between the cells. A delay is checked
// while the request hangs: the client has to answer then, not 10 s later.
// The table of cells and their outcomes is printed at the end (and kept in
// build/<preset>/artifacts/faultsweep.md).

#include "playerfixture.h"
#include "signedinclient.h"
#include "ui/pages/home/homeblock.h"
#include "ui/pages/recordlist.h"
#include "ui/store/page.h"
#include "ui/theme/fonts.h"
#include "uidriver.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <cstdio>
#include <functional>
#include <memory>

#include "app/qmlmodules.h"

using standintest::Standin;
using vokarin::test::findItem;

namespace {

// Each kind is handled in several places: faultName gives its table text, faultBody its control
// request, and kFaults its turn in a run. Most checks below test just for Delayed or Malformed and
// treat what remains as a plain failure, so a new kind would silently get the expectations of a
// 500 until the checks are gone through.
enum class Fault { Status500, Dropped, Malformed, Delayed };
// The delay goes last in each run: its requests still hang while the next
// cells run, and the run ends before they answer.
constexpr Fault kFaults[] = {Fault::Status500, Fault::Dropped, Fault::Malformed, Fault::Delayed};

QString faultName(Fault f)
{
    // Without a default branch, a compiler that checks enum switches can point out a kind that was
    // added but not handled here. The return after the switch serves values outside the
    // enumeration.
    switch (f) {
    case Fault::Status500:
        return QStringLiteral("500");
    case Fault::Dropped:
        return QStringLiteral("drop");
    case Fault::Malformed:
        return QStringLiteral("malformed");
    case Fault::Delayed:
        return QStringLiteral("10 s delay");
    }
    return {};
}

// The object says what goes wrong but not where. The caller merges the row's `where` keys into it,
// so a drop for "users/me" goes out as {"drop": true, "path": "/api/users/me"}.
QJsonObject faultBody(Fault f)
{
    switch (f) {
    case Fault::Status500:
        return {{"status", 500}};
    case Fault::Dropped:
        return {{"drop", true}};
    case Fault::Malformed:
        return {{"malformed", true}};
    case Fault::Delayed:
        // Longer than the 4000 ms that within() waits by default, so a delayed cell that is
        // checked as soon as its request is seen gets its verdict before the answer is due.
        return {{"delayMs", 10000}};
    }
    return {};
}

// What the client should show for one endpoint's failure: `failed` after a
// 500, a drop and (unless `malformed` says otherwise) a body that is not
// JSON; `waiting` while the request hangs.
struct Expected {
    QString failed;
    QString waiting;
    QString malformed = {};
    // Picks the text for the table; the verdict itself comes from Row::check. With failed "A",
    // waiting "B" and no malformed text, a 500, a drop and a malformed body give "A" and a delay
    // gives "B". With malformed "C", the malformed body gives "C" instead.
    [[nodiscard]] QString forFault(Fault f) const
    {
        if (f == Fault::Delayed)
            return waiting;
        if (f == Fault::Malformed && !malformed.isEmpty())
            return malformed;
        return failed;
    }
};

// One endpoint of a page: where the fault applies, what makes the client call
// it, and what the page shows then (an empty text when it shows that).
struct Row {
    // A label for the table and the failure lines. It takes no part in matching requests, so it
    // may hold placeholders such as {id}.
    QString endpoint;
    // Copied key by key over the body of the fault, so it must not use the keys that faultBody
    // sets (status, drop, malformed, delayMs), or it would replace the fault itself.
    QJsonObject where; // path | pathPrefix (+ method) of the fault
    Expected expected;
    // Runs after the fault is armed and has to cause a fresh request to the endpoint, otherwise
    // awaitFaulted reports that it was never called. A QVERIFY that fails in here leaves this
    // function alone; the cell still goes on to its wait.
    std::function<void()> act;
    // Called again and again by within() until it returns an empty text, so it must read state
    // without changing it. It may wait on its own as well; the outer wait then resumes after the
    // inner one.
    std::function<QString(Fault)> check;
    // Cells for these faults are neither armed nor acted out. They stand in the table as "n/a" and
    // count neither as passed nor as failed.
    QList<Fault> notApplicable = {};
    // For an endpoint that is called as a consequence of another failure: the second fault
    // provokes the call that the row's own fault is to meet.
    QJsonObject alsoFailing = {}; // armed with a 500 beside the row's fault
};

// One line of the final table. The texts are worked out when the cell is recorded, because the
// rows and what they capture are gone by the time the table is printed.
struct Cell {
    QString page;
    QString endpoint;
    QString fault;
    QString expected;
    QString outcome; // empty: as expected
    bool applicable = true;
};

const QString kTitle = QStringLiteral("title");
const QString kAnimes = QStringLiteral("animes");
// Compared as a whole with the store's player message in the kodik and report rows, and quoted in
// their expected texts, so check and table cannot drift apart.
const QString kNotFound = QStringLiteral("Видеоматериал не найден. Попробуйте сменить серию или озвучку.");

// Empty when both values are equal, else a sentence for the table. The values are wrapped in
// one-element lists because a JSON document needs an array or object at its top: three friends
// instead of none reads "the friends is [3], not [0]". The arg() call with several texts replaces
// them in one pass, so a "%1" inside a value is left alone.
QString differs(const QString &what, const QVariant &got, const QVariant &wanted)
{
    return got == wanted
               ? QString()
               : QStringLiteral("%1 is %2, not %3")
                     .arg(what, QJsonDocument::fromVariant(QVariantList{got}).toJson(QJsonDocument::Compact),
                          QJsonDocument::fromVariant(QVariantList{wanted}).toJson(QJsonDocument::Compact));
}

} // namespace

class TestFaultSweep : public QObject {
    Q_OBJECT

    Standin m_standin;
    QJsonObject m_scenarios;
    std::unique_ptr<vokarin::test::AppHarness> m_app;
    // Belongs to the client in m_app and is valid no longer than it, so the two are cleared
    // together, this one first.
    QQuickWindow *m_window = nullptr;
    QList<Cell> m_table;
    // Runs from initTestCase() to the printed summary, while m_groupClock is restarted for each
    // test function and its readings are collected as text in m_groupTimes.
    QElapsedTimer m_clock;
    QElapsedTimer m_groupClock;
    QStringList m_groupTimes;
    // The record caches only grow: their sizes when the run's page was first shown.
    QHash<QString, qsizetype> m_cacheSizes;

    // Needs a started client: m_app is null before startClient() and again after cleanup().
    vokarin::AppServices &services() { return m_app->services(); }
    vokarin::Store &store() { return services().store; }
    QQuickItem *find(const QString &name) const { return findItem(m_window->contentItem(), name); }
    // Looks the page up anew on each call, because openPage() waits for a new page item and a
    // pointer kept from before the navigation would belong to the old one. The result is null when
    // no such page is in the scene or it has no controller.
    QObject *controllerOf(const QString &pageName) const
    {
        QQuickItem *page = find(pageName);
        return page ? page->property("controller").value<QObject *>() : nullptr;
    }
    // The rows of a controller's list: each record with what it shows beside.
    static QList<vokarin::RecordList::Row> rowsOf(QObject *controller, const char *list)
    {
        // The controller exposes its list as a general item model. If the property is missing or
        // holds another kind of model, the cast gives null and the caller sees an empty list, not
        // a crash. The controller itself must not be null.
        const auto *model =
            qobject_cast<vokarin::RecordList *>(controller->property(list).value<QAbstractItemModel *>());
        return model ? model->rows() : QList<vokarin::RecordList::Row>();
    }
    // Leaves out what is shown beside each record, so two snapshots can be compared for equal
    // records even when labels or busy marks have changed in between.
    static QJsonArray recordsOf(QObject *controller, const char *list)
    {
        QJsonArray records;
        for (const vokarin::RecordList::Row &row : rowsOf(controller, list))
            records.append(row.record);
        return records;
    }
    QString cacheFolder() const { return m_app->settings.dataFolder + QStringLiteral("/cache"); }
    // A missing or unreadable file gives the same empty result as an empty one. home() leans on
    // this: it waits until none of its four files reads as empty.
    QByteArray cacheBytes(const QString &name) const
    {
        QFile file(cacheFolder() + QLatin1Char('/') + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // ---- the client

    void startClient(const std::function<void()> &beforeOpen = {})
    {
        // Comes before `beforeOpen`, so faults and log settings made there are not touched by this
        // reset and meet the very first requests of the client.
        m_standin.reset();
        // The harness has to exist before `beforeOpen` runs, since a cache file placed there needs
        // the data folder from its settings. The window opens after that, so the start finds the
        // file.
        m_app = std::make_unique<vokarin::test::AppHarness>(m_standin.base(),
                                                            QStringLiteral("vokarin-test-faultsweep"));
        if (beforeOpen)
            beforeOpen();
        const QString error = vokarin::test::openSignedIn(*m_app, m_standin);
        // A failure here returns from startClient() and not from the test that called it. Callers
        // therefore look at QTest::currentTestFailed() before they use m_window or the page.
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_window = m_app->window();
    }

    // Opens `target` through the page-loading screen, as a navigation does,
    // and waits for its new page item.
    [[nodiscard]] QQuickItem *openPage(vokarin::page::Id target, const QString &objectName,
                                       const QJsonValue &props = QJsonValue())
    {
        // Becomes null when the old item is destroyed, so a new item that happens to get the same
        // address still counts as new.
        QPointer<QQuickItem> before = find(objectName);
        if (props.isUndefined())
            store().navigate(target);
        else
            store().navigate(target, props);
        const QString name = vokarin::page::name(target);
        // The rows reopen a page that is often already open, so the page name alone would be
        // satisfied at once by the old item. Waiting for a different item makes sure that the
        // following check looks at the visit that met the fault. After 5000 ms the result is null,
        // which callers turn into a failure.
        if (!QTest::qWaitFor(
                [&] {
                    QQuickItem *now = find(objectName);
                    return store().currentPage() == name && now && now != before.data();
                },
                5000))
            return nullptr;
        return find(objectName);
    }

    // ---- the stand-in

    QList<int> arm(const Row &row, Fault fault)
    {
        // Removes the faults of the cell before, so that one row is tested at a time. This has to
        // happen before the row acts, as the request may leave at once.
        m_standin.control("DELETE", QStringLiteral("faults"));
        // With an emptied log, checks that ask whether a request was made or answered, such as the
        // one for error reports, are not satisfied by an entry from an earlier cell.
        m_standin.control("DELETE", QStringLiteral("log"));
        QList<int> ids;
        QJsonObject body = faultBody(fault);
        for (auto it = row.where.begin(); it != row.where.end(); ++it)
            body.insert(it.key(), it.value());
        ids << m_standin.control("POST", QStringLiteral("faults"), body).object().value("id").toInt();
        if (!row.alsoFailing.isEmpty()) {
            QJsonObject also = row.alsoFailing;
            also.insert(QStringLiteral("status"), 500);
            // The number of this second fault is not returned, so awaitFaulted() waits for the
            // row's own endpoint and not for this one.
            m_standin.control("POST", QStringLiteral("faults"), also);
        }
        return ids;
    }

    // Every entry of the log that a fault of `ids` answered (or holds).
    QJsonArray faulted(const QList<int> &ids)
    {
        // An entry without a "fault" field reads as 0 and is left out, provided that no armed
        // fault has the number 0.
        QJsonArray list;
        for (const QJsonValue &entry : m_standin.log())
            if (ids.contains(entry[QStringLiteral("fault")].toInt()))
                list.append(entry);
        return list;
    }

    // Until the faults have met a request (and, unless it hangs, answered
    // it) and the client has taken in every answer.
    QString awaitFaulted(const QList<int> &ids, bool answered)
    {
        const auto hit = [&] {
            for (const QJsonValue &f : m_standin.control("GET", QStringLiteral("faults")).array())
                if (ids.contains(f[QStringLiteral("id")].toInt()) && f[QStringLiteral("hits")].toInt() == 0)
                    return false;
            return true;
        };
        // The wait keeps the event loop turning, which the client needs to send its request at
        // all: both run in this thread.
        if (!QTest::qWaitFor(hit, 8000))
            return QStringLiteral("the client never called the endpoint");
        // A delayed request has no answer to wait for. The cell is checked from here on, while it
        // hangs.
        if (!answered)
            return {};
        const auto done = [&] {
            // An entry appears in the log when the request comes in and gets its "status" once it
            // is answered, so an entry without one is still being dealt with.
            for (const QJsonValue &entry : faulted(ids))
                if (!entry.toObject().contains(QStringLiteral("status")))
                    return false;
            return true;
        };
        if (!QTest::qWaitFor(done, 5000))
            return QStringLiteral("the stand-in never answered");
        // Looks at the client's side and at all its requests, not just the faulted ones. A reply
        // still held by a 10 s delay would outlast the 5000 ms given here, which is one more
        // reason why Delayed must stay last in kFaults.
        const auto idle = [this] {
            for (const QNetworkReply *reply : services().network.findChildren<QNetworkReply *>())
                if (!reply->isFinished())
                    return false;
            return true;
        };
        if (!QTest::qWaitFor(idle, 5000))
            return QStringLiteral("a request of the client never ended");
        // What the answers resumed may have queued its next step.
        for (int i = 0; i < 5; ++i) {
            // One queued step may queue another, and a single pass would stop after the first.
            // Five passes let short chains run out; anything slower is left to the wait in
            // within().
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        return {};
    }

    QJsonArray logOf(const QString &filter) { return m_standin.log(filter); }

    // ---- what every cell checks

    // A click on the title bar reaches the window's host: input is handled
    // and frames are drawn.
    QString clickLands()
    {
        // Uses the maximize button because its effect can be counted without the service: the test
        // host notes each "toggleMaximize" call. The click goes through the window like a user's,
        // so a blocked UI thread or a window that no longer draws shows up here.
        QQuickItem *button = find(QStringLiteral("titleButton_maximize"));
        if (!m_window->isVisible() || !button)
            return QStringLiteral("the window is gone");
        const auto count = [this] {
            return m_app->host.bridge.calls.count(QStringLiteral("toggleMaximize"));
        };
        // Earlier cells have clicked the same button, so the count is compared with its value just
        // before the click. In a third cell it may stand at 2, and the click has landed when it
        // reaches 3.
        const qsizetype before = count();
        vokarin::test::clickDrawn(m_window, button);
        if (!QTest::qWaitFor([&] { return count() > before; }, 2000))
            return QStringLiteral("a click on the title bar did not land");
        return {};
    }

    // Every file of the cache folder parses and has the shape its readers
    // rely on; the record caches never shrink.
    QString cacheProblem()
    {
        // Reports the first problem it meets and stops. Only *.json files directly in the folder
        // are looked at, and an empty folder passes.
        const QDir dir(cacheFolder());
        for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files)) {
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(cacheBytes(name), &error);
            if (error.error != QJsonParseError::NoError)
                return name + QStringLiteral(" does not parse: ") + error.errorString();
            // Decides how strict the check is. The two record caches must be lists of objects with
            // an "id"; a home_ file must be a list of objects, with or without one; userinfo.json
            // must be an object with a text as "username". A file of another name just has to
            // parse.
            const bool records = name == QLatin1String("animes.json") || name == QLatin1String("users.json");
            if (name == QLatin1String("userinfo.json")) {
                if (!doc.isObject() || !doc.object().value(QStringLiteral("username")).isString())
                    return name + QStringLiteral(" is not a user");
            } else if (records || name.startsWith(QLatin1String("home_"))) {
                if (!doc.isArray())
                    return name + QStringLiteral(" is not a list");
                for (const QJsonValue &item : doc.array())
                    if (!item.isObject() || (records && item[QStringLiteral("id")].isUndefined()))
                        return name + QStringLiteral(" holds an entry that is not a record");
                // Compared with the size noted when the sweep began: 40 records then and 39 now is
                // a loss, 41 is fine. The size is not noted again between the cells.
                if (records && doc.array().size() < m_cacheSizes.value(name))
                    return name + QStringLiteral(" lost entries");
            }
        }
        return {};
    }

    // A file that does not exist yet is noted with size 0, as empty bytes give an empty array, so
    // whatever it holds later passes the size check. Call this once the page is healthy: sizes
    // noted too early would let a later loss go unseen.
    void noteCacheSizes()
    {
        m_cacheSizes.clear();
        for (const QString &name : {QStringLiteral("animes.json"), QStringLiteral("users.json")})
            m_cacheSizes.insert(name, QJsonDocument::fromJson(cacheBytes(name)).array().size());
    }

    // Resolves the row's expectation for this fault into text. An outcome that is not empty marks
    // the cell as failed, and a cell that does not apply gets a dash as its expectation.
    void record(const QString &page, const Row &row, Fault fault, const QString &outcome,
                bool applicable = true)
    {
        m_table.append({page, row.endpoint, faultName(fault),
                        applicable ? row.expected.forFault(fault) : QStringLiteral("—"), outcome,
                        applicable});
    }

    // Every row under every fault, one after the other, in this client run.
    void sweep(const QString &page, const QList<Row> &rows)
    {
        // Taken after the page test has waited for its healthy state, so the sizes include what
        // that first visit stored.
        noteCacheSizes();
        // Collected and judged after the last cell. Stopping at the first failure would leave the
        // rest of the table empty.
        QStringList failures;
        // Faults are the outer loop and rows the inner one, so that all delayed cells come
        // together at the end of the run. The other way round, the hanging requests of the first
        // row would run into the cells of the second.
        for (Fault fault : kFaults) {
            for (const Row &row : rows) {
                if (row.notApplicable.contains(fault)) {
                    record(page, row, fault, {}, false);
                    continue;
                }
                // Arming comes before acting: a request that left earlier would be answered
                // normally. From here on each step runs just if those before it found no problem,
                // so the table names the first thing that went wrong.
                const QList<int> ids = arm(row, fault);
                row.act();
                QString problem = awaitFaulted(ids, fault != Fault::Delayed);
                if (problem.isEmpty())
                    problem = within([&] { return row.check(fault); });
                if (problem.isEmpty())
                    problem = clickLands();
                if (problem.isEmpty())
                    problem = cacheProblem();
                // Recorded for good and bad cells alike. The table is the full list of what was
                // tried, while `failures` holds the lines for the test's message.
                record(page, row, fault, problem);
                if (!problem.isEmpty())
                    failures << QStringLiteral("%1 × %2: %3").arg(row.endpoint, faultName(fault), problem);
            }
        }
        // Lifted before the verdict, because QVERIFY2 returns from the function when it fails and
        // nothing after it would run.
        m_standin.control("DELETE", QStringLiteral("faults"));
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    // A check of what arrives a little later: empty once it holds, else
    // what still differs when the time is up.
    static QString within(const std::function<QString()> &check, int ms = 4000)
    {
        // Holds the result of the latest try. The return value of the wait can be dropped, as an
        // empty text here says the same as success, and on a timeout the text tells what still
        // differed.
        QString last;
        (void)QTest::qWaitFor(
            [&] {
                last = check();
                return last.isEmpty();
            },
            ms);
        return last;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_clock.start();
        vokarin::Fonts::load();
        const QString started = playertest::startWithMedia(m_standin);
        QVERIFY2(started.isEmpty(), qPrintable(started));
        m_scenarios = m_standin.control("GET", QStringLiteral("scenarios")).object();
        QVERIFY(!m_scenarios.isEmpty());
    }

    // Qt Test calls this before each test function and cleanup() after it, also when the function
    // failed or returned early.
    void init() { m_groupClock.start(); }

    void cleanup()
    {
        if (m_groupClock.isValid()) {
            // Gives entries such as "home 12.3 s", which end up in brackets in the summary line.
            m_groupTimes << QStringLiteral("%1 %2 s")
                                .arg(QString::fromLatin1(QTest::currentTestFunction()))
                                .arg(double(m_groupClock.elapsed()) / 1000, 0, 'f', 1);
            m_groupClock.invalidate();
        }
        // Tearing the client down closes its connections: a delayed request
        // still waiting at the stand-in is then never carried out.
        m_window = nullptr;
        // After startUp() there is normally nothing left to free, since it drops its client after
        // each fault. If it returned early, the client goes here.
        m_app.reset();
    }

    // Runs once after the last test function, also when tests failed, so the table covers the bad
    // cells too.
    void cleanupTestCase()
    {
        QString text =
            QStringLiteral("| page | endpoint | fault | expected | outcome |\n|---|---|---|---|---|\n");
        int passed = 0;
        int failed = 0;
        for (const Cell &c : std::as_const(m_table)) {
            // A cell that does not apply is asked about first, because its outcome is empty as
            // well and would otherwise read "ok".
            const QString outcome = !c.applicable         ? QStringLiteral("n/a")
                                    : c.outcome.isEmpty() ? QStringLiteral("ok")
                                                          : QStringLiteral("FAIL: ") + c.outcome;
            // Three ways in one expression: an applicable cell without a problem raises `passed`,
            // an applicable one with a problem raises `failed`, and one that does not apply raises
            // neither. The two numbers therefore add up to the applicable cells, not to the lines
            // of the table.
            c.applicable &&c.outcome.isEmpty() ? ++passed : (c.applicable ? ++failed : 0);
            text += QStringLiteral("| %1 | %2 | %3 | %4 | %5 |\n")
                        .arg(c.page, c.endpoint, c.fault, c.expected, outcome);
        }
        text += QStringLiteral("\n%1 cells as expected, %2 not, in %3 s (%4)\n")
                    .arg(passed)
                    .arg(failed)
                    .arg(double(m_clock.elapsed()) / 1000, 0, 'f', 1)
                    .arg(m_groupTimes.join(QStringLiteral(", ")));
        std::fputs(text.toUtf8().constData(), stdout);
        std::fflush(stdout);
        const QString dir = qEnvironmentVariable("VOKARIN_BIN_DIR") + QStringLiteral("/../artifacts");
        QDir().mkpath(dir);
        QFile file(dir + QStringLiteral("/faultsweep.md"));
        // The file is an extra: if it cannot be opened, the run does not fail for it, and the
        // table has already gone to the standard output.
        if (file.open(QIODevice::WriteOnly))
            file.write(text.toUtf8());
    }

    // Start-up: "users/me", "i" and the events socket fail together; the
    // user of the cache file stays signed in. A fresh client per fault.
    void startUp()
    {
        const QString page = QStringLiteral("start-up");
        // These three rows have no action and no check of their own. The start of the client makes
        // the requests, and the code below judges each row by hand, so they must not be passed to
        // sweep(), which would call the empty functions.
        const Row me{QStringLiteral("users/me"),
                     {{"path", "/api/users/me"}},
                     {QStringLiteral("cached user stays signed in, pages shown, userinfo.json kept"),
                      QStringLiteral("cached user shown at once, pages shown")},
                     {},
                     {}};
        const Row info{QStringLiteral("i"),
                       {{"path", "/api/i"}},
                       {QStringLiteral("internetInfo stays none"), QStringLiteral("internetInfo stays none")},
                       {},
                       {}};
        // Sits out the malformed body and the delay, so its waiting text is left empty and is
        // never looked up.
        const Row socket{QStringLiteral("events/ws/connect (socket)"),
                         {{"path", "/api/events/ws/connect"}},
                         {QStringLiteral("no socket; retried every 3000 ms"), {}},
                         {},
                         {},
                         {Fault::Malformed, Fault::Delayed}};
        // The demo user's record as a previous run left it.
        const auto [access, refresh] = m_standin.loginDemo();
        // The bytes matter and not just the content: they are written to userinfo.json and later
        // compared byte for byte to see whether the client rewrote the file.
        const QByteArray cachedUser =
            QJsonDocument(m_standin.get(QStringLiteral("/api/users/me"), access).object())
                .toJson(QJsonDocument::Indented);
        // The username check below expects "demo". A failed login or an error body would otherwise
        // be stored as the cached user and fail later with a misleading message.
        QVERIFY(cachedUser.contains("\"demo\""));

        QStringList failures;
        for (Fault fault : kFaults) {
            QList<int> ids;
            startClient([&] {
                QDir().mkpath(cacheFolder());
                QFile file(cacheFolder() + QStringLiteral("/userinfo.json"));
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(cachedUser);
                // Closing writes the buffered bytes out. The client opens right after this
                // function and has to find the whole file.
                file.close();
                m_standin.control("DELETE", QStringLiteral("log"));
                for (const Row *row : {&me, &info, &socket}) {
                    if (row->notApplicable.contains(fault))
                        continue;
                    // Posts the faults directly instead of through arm(), because arm() removes
                    // the existing faults first and the three have to stand side by side.
                    QJsonObject body = faultBody(fault);
                    for (auto it = row->where.begin(); it != row->where.end(); ++it)
                        body.insert(it.key(), it.value());
                    ids << m_standin.control("POST", QStringLiteral("faults"), body)
                               .object()
                               .value("id")
                               .toInt();
                }
            });
            if (QTest::currentTestFailed())
                return;
            noteCacheSizes();
            // One wait for all three rows. If one endpoint was never called, the text goes to
            // every row that has no problem of its own.
            const QString reached = awaitFaulted(ids, fault != Fault::Delayed);
            // The row's own finding comes first and the shared wait second, so a row with a clear
            // fault of its own is not described by the general one. The click and the cache check
            // then run for each row.
            const auto finish = [&](const Row &row, QString problem) {
                if (problem.isEmpty())
                    problem = reached;
                if (problem.isEmpty())
                    problem = clickLands();
                if (problem.isEmpty())
                    problem = cacheProblem();
                record(page, row, fault, problem);
                if (!problem.isEmpty())
                    failures << QStringLiteral("%1 × %2: %3").arg(row.endpoint, faultName(fault), problem);
            };
            // Only the first thing that is wrong is reported, from the user's record over the
            // visible pages and the refresh cookie to the file. The login panel must be absent,
            // not merely hidden, and the file is not compared under a delay.
            QString meProblem;
            if (store().userInfo()[QStringLiteral("username")].toString() != QLatin1String("demo"))
                meProblem = QStringLiteral("the cached user is gone");
            else if (!find(QStringLiteral("pageArea")) || find(QStringLiteral("loginPanel")))
                meProblem = QStringLiteral("the pages are not shown");
            else if (services().cookies.value(vokarin::SessionCookies::refresh).isEmpty())
                meProblem = QStringLiteral("the session ended");
            else if (fault != Fault::Delayed && cacheBytes(QStringLiteral("userinfo.json")) != cachedUser)
                meProblem = QStringLiteral("userinfo.json was rewritten");
            finish(me, meProblem);
            // Either null or undefined counts as "none". A malformed body must leave the value
            // unset just as a 500 does.
            finish(info, store().internetInfo().isNull() || store().internetInfo().isUndefined()
                             ? QString()
                             : QStringLiteral("internetInfo was set"));
            if (socket.notApplicable.contains(fault))
                record(page, socket, fault, {}, false);
            else
                finish(socket, services().events.current() ? QStringLiteral("a socket is open") : QString());
            // The client goes before its faults are lifted, so none of its retries is answered
            // normally in between.
            m_window = nullptr;
            m_app.reset();
            m_standin.control("DELETE", QStringLiteral("faults"));
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    // Home: the four blocks' "anime/filter" requests fail together (one
    // endpoint, four queries); the blocks keep their cards and files.
    void home()
    {
        startClient();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("homePage")), 5000);
        // Asks the controller for its blocks each time. The cells reopen the page, so block
        // pointers kept from one visit must not be used in the next.
        const auto homeBlocks = [this] {
            QObject *c = controllerOf(QStringLiteral("homePage"));
            return c ? c->property("blocks").value<QList<vokarin::HomeBlock *>>()
                     : QList<vokarin::HomeBlock *>();
        };
        QStringList titles;
        for (const vokarin::HomeBlock *b : homeBlocks())
            titles << b->title();
        // The number of blocks is also built into files(), which reads home_0.json to home_3.json,
        // and into the wait for the healthy state.
        QCOMPARE(titles.size(), 4);
        // A title that is no longer there gives false, so a vanished block is reported by the
        // check as a loader that stopped.
        const auto loading = [&homeBlocks](const QString &title) {
            for (const vokarin::HomeBlock *b : homeBlocks())
                if (b->title() == title)
                    return b->loading();
            return false;
        };
        // Keyed by title, so the order of the store's list plays no part in the comparison. Two
        // blocks with the same title would fall into one entry and the wait for four would not
        // end.
        const auto blocks = [this] {
            QHash<QString, QJsonValue> map;
            for (const QJsonValue &b : store().homePageLists())
                map.insert(b[kTitle].toString(), b[kAnimes]);
            return map;
        };
        const auto files = [this] {
            QList<QByteArray> list;
            for (int i = 0; i < 4; ++i)
                list << cacheBytes(QStringLiteral("home_%1.json").arg(i));
            return list;
        };
        // The baseline needs both the four blocks in the store and their four files on disk. Taken
        // earlier, a late but correct write would look like a file rewritten by a failure.
        QTRY_VERIFY_WITH_TIMEOUT(blocks().size() == 4 && !files().contains(QByteArray()), 10000);
        // The loaders have to stop once in the healthy state. It shows that a loader still turning
        // in a cell comes from the fault.
        for (const QString &t : titles)
            QTRY_VERIFY_WITH_TIMEOUT(!loading(t), 5000);
        const QHash<QString, QJsonValue> shown = blocks();
        const QList<QByteArray> kept = files();

        // The four blocks send the same path with different queries, so one fault on the path
        // covers them all. The fault kind is ignored by the check, because the page should look
        // the same after a failure as during a delay.
        const Row filter{
            QStringLiteral("anime/filter (4 blocks)"),
            {{"path", "/api/anime/filter"}},
            {QStringLiteral("every block keeps its cards, loader keeps turning, home_N.json kept"),
             QStringLiteral("cards from the store at once, loaders turning")},
            [this] { QVERIFY(openPage(vokarin::page::Index, QStringLiteral("homePage"))); },
            [&](Fault) {
                if (blocks() != shown)
                    return QStringLiteral("the blocks changed");
                for (const QString &t : titles) {
                    QQuickItem *block = find(QStringLiteral("homeBlock_") + t);
                    QQuickItem *cards = block ? findItem(block, QStringLiteral("blockCards")) : nullptr;
                    if (!cards || cards->property("count").toInt() == 0)
                        return QStringLiteral("block %1 shows no cards").arg(t);
                    if (!loading(t))
                        return QStringLiteral("the loader of %1 stopped").arg(t);
                }
                // Compared byte for byte, so writing the same cards again in another layout would
                // be reported too.
                return files() == kept ? QString() : QStringLiteral("a home_N.json was rewritten");
            }};
        sweep(QStringLiteral("home"), {filter});
    }

    // Anime page: the anime, its episodes and the watch button's save.
    void anime()
    {
        startClient();
        if (QTest::currentTestFailed())
            return;
        const auto [access, refresh] = m_standin.loginDemo();
        // An anime with a save, so that the watch button has a label to lose.
        const QJsonArray history =
            m_standin.get(QStringLiteral("/api/episodes/saves/recently"), access).array();
        QVERIFY(!history.isEmpty());
        // Taken as a double because JSON numbers are read that way; it goes back into JSON for the
        // page and is turned into text for the paths below.
        const double id = history.first().toDouble();
        const auto controller = [this] { return controllerOf(QStringLiteral("animePage")); };
        const auto title = [this] {
            QQuickItem *t = find(QStringLiteral("animeTitle"));
            return t ? t->property("text").toString() : QString();
        };
        // Clears the store's current anime first. Otherwise the title from the previous visit
        // could be on screen before the page has found the record on its own, and the checks would
        // prove nothing.
        const auto open = [&] {
            store().setCurrentAnime(QJsonValue());
            QVERIFY(openPage(vokarin::page::Anime, QStringLiteral("animePage"), QJsonObject{{"id", id}}));
        };
        open();
        QTRY_VERIFY_WITH_TIMEOUT(!title().isEmpty(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!controller()->property("episodesLoading").toBool() &&
                                     !controller()->property("episodes").toJsonArray().isEmpty(),
                                 5000);
        // The plain label "Смотреть" is what the button falls back to without a save. Waiting for
        // another label proves that the save arrives in the healthy state, so that its absence in
        // the save row means something.
        QTRY_VERIFY_WITH_TIMEOUT(controller()->property("watchLabel").toString() != QLatin1String("Смотреть"),
                                 5000);
        const QString shownTitle = title();
        const qsizetype episodes = controller()->property("episodes").toJsonArray().size();

        // Written without decimals or an exponent, as the paths need it: 1234567 becomes
        // "1234567", where the default format would give "1.23457e+06".
        const QString idText = QString::number(id, 'f', 0);
        // The rows capture the values and helpers above by reference, so they are good only until
        // this function returns; sweep() runs before that.
        const Row ids{QStringLiteral("anime/ids?ids={id}"),
                      {{"path", "/api/anime/ids"}},
                      {QStringLiteral("cached record shown, its episodes listed"),
                       QStringLiteral("cached record shown at once")},
                      open,
                      [&](Fault f) {
                          return within([&] {
                              QString p = differs(QStringLiteral("the title"), title(), shownTitle);
                              // Under a delay the episodes may still be on their way, so just the
                              // title is compared then.
                              if (p.isEmpty() && f != Fault::Delayed)
                                  p = differs(QStringLiteral("the episode count"),
                                              controller()->property("episodes").toJsonArray().size(),
                                              episodes);
                              return p;
                          });
                      }};
        // The opposite of the row before: the record loads and the episodes fail. The loader must
        // be off after a failure but on while the request hangs, and the count must be 0 in both
        // cases, so episodes of an earlier visit may not stay.
        const Row list{QStringLiteral("episodes/anime/{id}"),
                       {{"path", "/api/episodes/anime/" + idText}},
                       {QStringLiteral("title shown, loader gone, no episode rows"),
                        QStringLiteral("title shown, episode loader turning")},
                       open,
                       [&](Fault f) {
                           QString p = differs(QStringLiteral("the title"), title(), shownTitle);
                           if (p.isEmpty())
                               p = differs(QStringLiteral("episodesLoading"),
                                           controller()->property("episodesLoading").toBool(),
                                           f == Fault::Delayed);
                           if (p.isEmpty())
                               p = differs(QStringLiteral("the episode count"),
                                           controller()->property("episodes").toJsonArray().size(), 0);
                           return p;
                       }};
        const Row save{QStringLiteral("episodes/saves/anime/{id}?size=1"),
                       {{"path", "/api/episodes/saves/anime/" + idText}},
                       {QStringLiteral("watch button reads \"Смотреть\""),
                        QStringLiteral("watch button reads \"Смотреть\"")},
                       open,
                       [&](Fault) {
                           return differs(QStringLiteral("the watch label"),
                                          controller()->property("watchLabel").toString(),
                                          QStringLiteral("Смотреть"));
                       }};
        sweep(QStringLiteral("anime"), {ids, list, save});
    }

    // Search page: a failed search only stops the loader; the results stay.
    void search()
    {
        startClient();
        if (QTest::currentTestFailed())
            return;
        const auto controller = [this] { return controllerOf(QStringLiteral("searchPage")); };
        QVERIFY(openPage(vokarin::page::Search, QStringLiteral("searchPage")));
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("searchInput"))->hasActiveFocus(), 5000);
        // Kept in step with the text in the input. Each action adds one letter to both, from
        // "небес" to "небеса" to "небесаа", so each cell asks for a new keyword and the heading
        // can be checked exactly.
        QString typed = QStringLiteral("небес");
        vokarin::test::typeText(m_window, typed);
        QTRY_VERIFY_WITH_TIMEOUT(!controller()->property("loading").toBool() &&
                                     !recordsOf(controller(), "results").isEmpty(),
                                 8000);
        // What must still be there after each failed search. It is compared by content, so the
        // same number of other records would not pass.
        const QJsonArray results = recordsOf(controller(), "results");

        const Row searchRow{QStringLiteral("anime/search?keyword=…"),
                            {{"path", "/api/anime/search"}},
                            {QStringLiteral("loader stops, previous results stay"),
                             QStringLiteral("heading follows the text, loader turning, results stay")},
                            [&] {
                                typed += QStringLiteral("а");
                                vokarin::test::typeText(m_window, QStringLiteral("а"));
                            },
                            [&](Fault f) {
                                // The heading follows the typing and not the answer, so it is
                                // expected to show the new text for all four faults.
                                QString p = differs(QStringLiteral("the heading"),
                                                    controller()->property("heading").toString(),
                                                    QStringLiteral("Поиск \"%1\":").arg(typed));
                                if (p.isEmpty())
                                    p = differs(QStringLiteral("loading"),
                                                controller()->property("loading").toBool(),
                                                f == Fault::Delayed);
                                if (p.isEmpty() && recordsOf(controller(), "results") != results)
                                    p = QStringLiteral("the results changed");
                                return p;
                            }};
        sweep(QStringLiteral("search"), {searchRow});
    }

    // Library page: either request failing leaves the heading over an empty
    // grid.
    void library()
    {
        startClient();
        if (QTest::currentTestFailed())
            return;
        const auto controller = [this] { return controllerOf(QStringLiteral("libraryPage")); };
        const auto open = [this] { QVERIFY(openPage(vokarin::page::My, QStringLiteral("libraryPage"))); };
        open();
        QTRY_VERIFY_WITH_TIMEOUT(!controller()->property("loading").toBool() &&
                                     !recordsOf(controller(), "animes").isEmpty(),
                                 5000);
        // Serves both rows, since the page needs both answers, the list of ids and the records,
        // before it can show a card. The loader is expected to turn just while one of them hangs.
        const auto check = [&](Fault f) {
            QString p = differs(QStringLiteral("loading"), controller()->property("loading").toBool(),
                                f == Fault::Delayed);
            if (p.isEmpty())
                p = differs(QStringLiteral("the cards"), recordsOf(controller(), "animes").size(), 0);
            if (p.isEmpty() && !vokarin::test::shown(find(QStringLiteral("libraryPage"))))
                p = QStringLiteral("the page is not shown");
            return p;
        };
        // Has no text of its own for a malformed body, so that cell falls back to the one for
        // failures.
        const Expected expected{QStringLiteral("heading \"Недавно смотрели\", empty grid, loader off"),
                                QStringLiteral("heading, loader turning, empty grid")};
        sweep(QStringLiteral("library"), {{QStringLiteral("episodes/saves/recently"),
                                           {{"path", "/api/episodes/saves/recently"}},
                                           expected,
                                           open,
                                           check},
                                          {QStringLiteral("anime/ids?ids={15 ids}"),
                                           {{"path", "/api/anime/ids"}},
                                           expected,
                                           open,
                                           check}});
    }

    // Friends page: each list on its own; only the accept button speaks.
    void friends()
    {
        startClient();
        if (QTest::currentTestFailed())
            return;
        const auto controller = [this] { return controllerOf(QStringLiteral("friendsPage")); };
        const auto prop = [&](const char *name) { return controller()->property(name); };
        const auto list = [&](const char *name) { return recordsOf(controller(), name); };
        const auto open = [this] {
            QVERIFY(openPage(vokarin::page::Friends, QStringLiteral("friendsPage")));
        };
        open();
        // Both lists must be filled before the sweep. The rows below expect one list to stay full
        // while the other fails, and they compare with these very sizes.
        QTRY_VERIFY_WITH_TIMEOUT(!prop("friendsLoading").toBool() && list("friends").size() == 5 &&
                                     !prop("requestsLoading").toBool() && !list("requests").isEmpty(),
                                 5000);
        const qsizetype requests = list("requests").size();

        const Row my{QStringLiteral("users/friends/my?size=5&page=0"),
                     {{"path", "/api/users/friends/my"}},
                     {QStringLiteral("friends list empty under its heading, requests shown"),
                      QStringLiteral("friends loader turning, requests shown")},
                     open,
                     [&](Fault f) {
                         // The two lists load separately, so the unaffected one is waited for
                         // first. The state of the faulted one is read afterwards.
                         QString p = within([&] {
                             return differs(QStringLiteral("the requests"), list("requests").size(),
                                            requests);
                         });
                         if (p.isEmpty())
                             p = differs(QStringLiteral("friendsLoading"), prop("friendsLoading").toBool(),
                                         f == Fault::Delayed);
                         if (p.isEmpty())
                             p = differs(QStringLiteral("the friends"), list("friends").size(), 0);
                         return p;
                     }};
        // Mirrors the row before with the lists exchanged: the friends must arrive in full, and
        // the requests must stay empty.
        const Row received{QStringLiteral("users/friends/requests/received"),
                           {{"path", "/api/users/friends/requests/received"}},
                           {QStringLiteral("requests list empty, friends shown"),
                            QStringLiteral("requests loader turning, friends shown")},
                           open,
                           [&](Fault f) {
                               QString p = within([&] {
                                   return differs(QStringLiteral("the friends"), list("friends").size(), 5);
                               });
                               if (p.isEmpty())
                                   p = differs(QStringLiteral("requestsLoading"),
                                               prop("requestsLoading").toBool(), f == Fault::Delayed);
                               if (p.isEmpty())
                                   p = differs(QStringLiteral("the requests"), list("requests").size(), 0);
                               return p;
                           }};
        const Row presence{QStringLiteral("events/presense?users=…"),
                           {{"path", "/api/events/presense"}},
                           {QStringLiteral("friends shown with level tags, no presence line"),
                            QStringLiteral("friends shown with level tags")},
                           open,
                           [&](Fault) {
                               // Presence lines belong to friend rows, and with no rows the loop
                               // below would find nothing wrong. The friends therefore have to be
                               // there first.
                               QString p = within([&] {
                                   return differs(QStringLiteral("the friends"), list("friends").size(), 5);
                               });
                               for (const vokarin::RecordList::Row &row : rowsOf(controller(), "friends"))
                                   if (p.isEmpty() && !row.shown.value("presenceLine").toString().isEmpty())
                                       p = QStringLiteral("a presence line is shown for ") +
                                           row.record["target"]["username"].toString();
                               return p;
                           }};
        const Row userSearch{
            QStringLiteral("app2/users/search/{text}"),
            {{"pathPrefix", "/api/app2/users/search/"}},
            {QStringLiteral("heading \"Поиск \\\"k\\\":\", loader off, no results"),
             QStringLiteral("heading, loader turning, no results")},
            [&] {
                // Opens the page anew for each cell so that the input starts out empty. Typing "k"
                // into the field of the cell before would give "kk" and miss the expected heading.
                open();
                QQuickItem *input = find(QStringLiteral("friendsSearchInput"));
                QVERIFY(input);
                vokarin::test::clickDrawn(m_window, input);
                QTRY_VERIFY_WITH_TIMEOUT(input->hasActiveFocus(), 3000);
                vokarin::test::typeText(m_window, QStringLiteral("k"));
            },
            [&](Fault f) {
                QString p = differs(QStringLiteral("the heading"), prop("searchHeading").toString(),
                                    QStringLiteral("Поиск \"k\":"));
                if (p.isEmpty())
                    p = differs(QStringLiteral("searchLoading"), prop("searchLoading").toBool(),
                                f == Fault::Delayed);
                if (p.isEmpty())
                    p = differs(QStringLiteral("the results"), list("searchResults").size(), 0);
                return p;
            }};
        // The method is part of the condition because the list of received requests lies under the
        // same prefix. Without "PUT" the fault would hit that list too, and there would be no
        // button to click.
        const Row accept{
            QStringLiteral("PUT users/friends/requests/{u} (accept)"),
            {{"method", "PUT"}, {"pathPrefix", "/api/users/friends/requests/"}},
            {QStringLiteral("button reads \"Ошибка\""), QStringLiteral("button shows its loader"),
             QStringLiteral("2xx: button reads \"Заявка принята\"")},
            [&] {
                open();
                QTRY_VERIFY_WITH_TIMEOUT(!list("requests").isEmpty(), 5000);
                QQuickItem *button = nullptr;
                // The assignment sits inside the awaited condition on purpose: the button is
                // looked up again on each try and the wait ends with the one that was found.
                QTRY_VERIFY_WITH_TIMEOUT((button = find(QStringLiteral("acceptButton"))), 5000);
                vokarin::test::clickDrawn(m_window, button);
            },
            [&](Fault f) {
                const QVariantMap first = rowsOf(controller(), "requests").value(0).shown;
                if (f == Fault::Delayed)
                    return differs(QStringLiteral("busy"), first.value(QStringLiteral("acceptBusy")).toBool(),
                                   true);
                return within([&] {
                    // Read again on each try, since `first` above is a copy from the moment the
                    // check began and would never show the new label. An empty list gives an empty
                    // row and so an empty label.
                    const QVariantMap b = rowsOf(controller(), "requests").value(0).shown;
                    // A malformed body still comes with a success status, and accepting needs
                    // nothing from the body, so the button has to report success here.
                    return differs(
                        QStringLiteral("the label"), b.value(QStringLiteral("acceptLabel")).toString(),
                        f == Fault::Malformed ? QStringLiteral("Заявка принята") : QStringLiteral("Ошибка"));
                });
            }};
        sweep(QStringLiteral("friends"), {my, received, presence, userSearch, accept});
    }

    // Profile page: another user's (record, presence, friend state, friend
    // request) and the own one's picture upload.
    void profile()
    {
        startClient();
        if (QTest::currentTestFailed())
            return;
        // Has to be someone who is not yet a friend, as the request row clicks the button that
        // sends a friend request. The status "none" below confirms it.
        const QString other =
            m_standin.control("GET", QStringLiteral("people")).object().value("notFriendUser").toString();
        QVERIFY(!other.isEmpty());
        const auto controller = [this] { return controllerOf(QStringLiteral("profilePage")); };
        const auto prop = [&](const char *name) { return controller()->property(name); };
        const auto open = [&] {
            QVERIFY(openPage(vokarin::page::Profile, QStringLiteral("profilePage"),
                             QJsonObject{{"username", other}}));
        };
        open();
        QTRY_VERIFY_WITH_TIMEOUT(prop("hasUser").toBool() && !prop("friendBusy").toBool(), 5000);
        QCOMPARE(prop("friendStatus").toString(), QStringLiteral("none"));
        // Remembered from the healthy visit. The info row compares it with what the cached record
        // gives when the service fails.
        const QString level = prop("level").toString();
        // Now in users.json, so that the record is there when the service fails.
        QTRY_VERIFY_WITH_TIMEOUT(cacheBytes(QStringLiteral("users.json")).contains(other.toUtf8()), 5000);

        const QString picture = QDir(m_app->settings.dataFolder).filePath(QStringLiteral("avatar.png"));
        // A real picture file, so that the upload gets as far as the request and fails there and
        // not on reading the file.
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(picture));

        const Row info{QStringLiteral("users/info/{u}"),
                       {{"path", "/api/users/info/" + other}},
                       {QStringLiteral("cached record shown"), QStringLiteral("cached record shown at once")},
                       open,
                       [&](Fault) {
                           return within([&] {
                               QString p =
                                   differs(QStringLiteral("the user"), prop("username").toString(), other);
                               if (p.isEmpty())
                                   p = differs(QStringLiteral("the level"), prop("level").toString(), level);
                               return p;
                           });
                       }};
        const Row presence{
            QStringLiteral("events/presense?users={u}"),
            {{"path", "/api/events/presense"}},
            {QStringLiteral("no presence line, user shown"), QStringLiteral("no presence line, user shown")},
            open,
            [&](Fault) {
                // Waits for the user first, because a page that has not loaded anyone shows no
                // presence line either and would pass for the wrong reason.
                QString p = within(
                    [&] { return differs(QStringLiteral("the user"), prop("username").toString(), other); });
                if (p.isEmpty())
                    p = differs(QStringLiteral("the presence line"), prop("presence").toString(), QString());
                return p;
            }};
        // Unlike in other rows, the button stays busy after a plain failure, not just during a
        // delay. The malformed body is different: its text is taken as the status, which ends the
        // busy state and leaves a button with an empty label.
        const Row status{
            QStringLiteral("users/friends/status/{u}"),
            {{"path", "/api/users/friends/status/" + other}},
            {QStringLiteral("friend button stays a loader"), QStringLiteral("friend button is a loader"),
             QStringLiteral("2xx, the body is the status: a button without a label")},
            open,
            [&](Fault f) {
                if (f == Fault::Malformed)
                    return within([&] {
                        QString p = differs(QStringLiteral("busy"), prop("friendBusy").toBool(), false);
                        if (p.isEmpty())
                            p = differs(QStringLiteral("the label"), prop("friendLabel").toString(),
                                        QString());
                        return p;
                    });
                return differs(QStringLiteral("busy"), prop("friendBusy").toBool(), true);
            }};
        const Row request{
            QStringLiteral("PUT users/friends/requests/{u}"),
            {{"method", "PUT"}, {"path", "/api/users/friends/requests/" + other}},
            {QStringLiteral("label stays \"Добавить в друзья\""), QStringLiteral("friend button is a loader"),
             QStringLiteral("2xx: \"Заявка отправлена\"")},
            [&] {
                open();
                // The status has come (the button reads "none" before it is asked).
                const auto statusIn = [&] {
                    const QJsonArray asked = logOf(QStringLiteral("/api/users/friends/status/"));
                    return !asked.isEmpty() && asked.last().toObject().contains(QStringLiteral("status"));
                };
                QTRY_VERIFY_WITH_TIMEOUT(statusIn(), 5000);
                QTRY_VERIFY_WITH_TIMEOUT(!prop("friendBusy").toBool() &&
                                             vokarin::test::shown(find(QStringLiteral("friendButton"))),
                                         5000);
                vokarin::test::clickDrawn(m_window, find(QStringLiteral("friendButton")));
            },
            [&](Fault f) {
                if (f == Fault::Delayed)
                    return differs(QStringLiteral("busy"), prop("friendBusy").toBool(), true);
                // Here the busy state must end after a failure, so that the user can try again,
                // and the label tells the two outcomes apart.
                return within([&] {
                    QString p = differs(QStringLiteral("busy"), prop("friendBusy").toBool(), false);
                    if (p.isEmpty())
                        p = differs(QStringLiteral("the label"), prop("friendLabel").toString(),
                                    f == Fault::Malformed ? QStringLiteral("Заявка отправлена")
                                                          : QStringLiteral("Добавить в друзья"));
                    return p;
                });
            }};
        const Row upload{
            QStringLiteral("POST media/a/upload/avatar"),
            {{"method", "POST"}, {"path", "/api/media/a/upload/avatar"}},
            {QStringLiteral("\"Произошла ошибка\""), QStringLiteral("upload under way, no message"),
             QStringLiteral("2xx: \"Аватар будет обновлен в скором времени\"")},
            [&] {
                QVERIFY(openPage(vokarin::page::Profile, QStringLiteral("profilePage"),
                                 QJsonObject{{"username", QStringLiteral("demo")}}));
                QTRY_VERIFY_WITH_TIMEOUT(prop("own").toBool(), 5000);
                // Calls the controller directly with the picture's address, so no file dialog has
                // to be driven.
                QMetaObject::invokeMethod(controller(), "upload", Q_ARG(QString, QStringLiteral("avatar")),
                                          Q_ARG(QUrl, QUrl::fromLocalFile(picture)));
            },
            [&](Fault f) {
                if (f == Fault::Delayed) {
                    // Exactly one upload under way and no message yet. A message shown now would
                    // claim a result that nobody has.
                    QString p = differs(QStringLiteral("uploads under way"), prop("uploading").toInt(), 1);
                    return p.isEmpty() ? differs(QStringLiteral("the message"),
                                                 prop("uploadMessage").toString(), QString())
                                       : p;
                }
                return within([&] {
                    return differs(QStringLiteral("the message"), prop("uploadMessage").toString(),
                                   f == Fault::Malformed
                                       ? QStringLiteral("Аватар будет обновлен в скором времени")
                                       : QStringLiteral("Произошла ошибка"));
                });
            }};
        sweep(QStringLiteral("profile"), {info, presence, status, request, upload});
    }

    // Settings page: the password change.
    void settings()
    {
        startClient();
        if (QTest::currentTestFailed())
            return;
        const QString password = QStringLiteral("sweep-password-1");
        const auto controller = [this] { return controllerOf(QStringLiteral("settingsPage")); };
        // A missing field gives "(gone)" and not an empty text, because after a successful change
        // empty is the expected value and a vanished field would pass.
        const auto field = [this](const char *name) {
            QQuickItem *f = find(QLatin1String(name));
            return f ? f->property("text").toString() : QStringLiteral("(gone)");
        };
        const Row change{
            QStringLiteral("app2/users/update/password"),
            {{"path", "/api/app2/users/update/password"}},
            {QStringLiteral("\"Ошибка смены пароля.\", fields kept"),
             QStringLiteral("no result yet, fields kept"),
             QStringLiteral("2xx: \"Пароль успешно изменен!\", fields emptied")},
            [&] {
                QVERIFY(openPage(vokarin::page::Settings, QStringLiteral("settingsPage")));
                // Both fields get the same text, set directly on the items. The page was just
                // opened anew, so nothing is left from the cell before.
                for (const char *name : {"newPassword", "repeatedPassword"})
                    find(QLatin1String(name))->setProperty("text", password);
                vokarin::test::clickDrawn(m_window, find(QStringLiteral("changePasswordButton")));
            },
            [&](Fault f) {
                if (f == Fault::Delayed) {
                    QString p = differs(QStringLiteral("the result"),
                                        controller()->property("passwordResult"), QString());
                    return p.isEmpty() ? differs(QStringLiteral("the field"), field("newPassword"), password)
                                       : p;
                }
                // A success status is enough for this endpoint, so a body that cannot be read
                // still counts as a changed password, and the fields have to be emptied.
                const bool ok = f == Fault::Malformed;
                return within([&] {
                    QString p = differs(QStringLiteral("the result"),
                                        controller()->property("passwordResult").toString(),
                                        ok ? QStringLiteral("Пароль успешно изменен!")
                                           : QStringLiteral("Ошибка смены пароля."));
                    if (p.isEmpty())
                        p = differs(QStringLiteral("the field"), field("repeatedPassword"),
                                    ok ? QString() : password);
                    return p;
                });
            }};
        sweep(QStringLiteral("settings"), {change});
    }

    // Player: the episode list, the upload marks, each provider of the
    // sources, the error report, the skippable moments and the media.
    void player()
    {
        startClient();
        if (QTest::currentTestFailed())
            return;
        // The example names an anime, an episode number and a translation. The rows below rely on
        // its sources coming from kodik, which is why a failure there ends in the "not found"
        // message.
        const QJsonObject example = m_scenarios.value(QStringLiteral("kodikOnly")).toObject();
        const double anime = example[QStringLiteral("anime")].toDouble();
        const int number = example[QStringLiteral("episode")].toInt();
        const QString translation = example[QStringLiteral("translation")].toString();
        const QJsonArray episodes = playertest::episodesOf(m_standin, anime);
        const QJsonObject record = playertest::animeRecord(m_standin, anime);
        QJsonValue episode;
        for (const QJsonValue &e : episodes)
            if (e[QStringLiteral("number")].toInt() == number)
                episode = e;
        const QJsonObject chosen = playertest::translationTitled(episode, translation);
        QVERIFY(!chosen.isEmpty());
        const auto controller = [this] { return controllerOf(QStringLiteral("playerPage")); };
        const auto message = [this] { return store().playerMessage().toString(); };
        // As the episode panels leave the store; `fetched`: the player asks
        // for the episode list itself.
        const auto open = [&](bool fetched) {
            // The store is filled before the navigation, as the player page starts from what it
            // finds there.
            store().setCurrentAnime(record);
            store().setCurrentEpisodes(fetched ? QJsonArray() : episodes);
            store().setCurrentEpisode(fetched ? QJsonValue() : episode);
            store().setCurrentTranslation(fetched ? QJsonValue() : QJsonValue(chosen));
            // Message and qualities are cleared before each visit. Left in place, the "not found"
            // text or the three qualities of an earlier cell would satisfy the next check before
            // the player had done anything.
            store().setPlayerMessage(QJsonValue());
            store().setCurrentQualities(QJsonValue());
            QVERIFY(
                openPage(vokarin::page::Player, QStringLiteral("playerPage"), QJsonObject{{"id", anime}}));
        };
        // Every moment offered, unmoderated ones too: the moments of an
        // earlier visit are what a failed request must not leave in place.
        m_app->host.preferences.setValue(QStringLiteral("skips_category"), QStringLiteral("all"));
        open(false);
        // The healthy state has three qualities, the number that resolved() later expects again.
        QTRY_VERIFY_WITH_TIMEOUT(store().currentQualities().toArray().size() == 3, 8000);
        const auto momentsIn = [this] {
            const QJsonArray asked = logOf(QStringLiteral("/api/skips/find/"));
            return !asked.isEmpty() && asked.last().toObject().contains(QStringLiteral("status"));
        };
        QTRY_VERIFY_WITH_TIMEOUT(momentsIn(), 8000);
        // There must be moments now for the moments row to mean anything: it checks that a failed
        // request leaves none of these behind.
        QTRY_VERIFY_WITH_TIMEOUT(!store().skips().toArray().isEmpty(), 3000);
        // Looks for the text "error":"kodik; or "error":"vokarin; in the body of a report. The
        // semicolon and space close the name, so a longer name that begins the same does not
        // match.
        const auto reported = [this](const QString &provider) {
            for (const QJsonValue &e : logOf(QStringLiteral("/site/reports/catch/")))
                if (e[QStringLiteral("body")].toString().contains(QStringLiteral("\"error\":\"") + provider +
                                                                  "; "))
                    return true;
            return false;
        };
        // For faults that must not stop the player from finding its sources. Under a delay there
        // is nothing to expect yet, so it passes without waiting.
        const auto resolved = [&](Fault f) -> QString {
            if (f == Fault::Delayed)
                return {};
            return within([&] {
                return differs(QStringLiteral("the sources"), store().currentQualities().toArray().size(), 3);
            });
        };
        const QString animeText = QString::number(anime, 'f', 0);

        // Opened with `fetched` so that the player has no episodes in the store and has to ask for
        // them. Without the list it cannot know what to play, so the log must show no request to
        // the site at all.
        const Row list{QStringLiteral("episodes/anime/{id}"),
                       {{"path", "/api/episodes/anime/" + animeText}},
                       {QStringLiteral("nothing resolved, time \"загрузка...\", no message"),
                        QStringLiteral("nothing resolved yet, time \"загрузка...\"")},
                       [&] { open(true); },
                       [&](Fault) {
                           QString p = differs(QStringLiteral("the time"),
                                               controller()->property("timeText").toString(),
                                               QStringLiteral("загрузка..."));
                           if (p.isEmpty() && !logOf(QStringLiteral("/site/")).isEmpty())
                               p = QStringLiteral("sources were asked for");
                           if (p.isEmpty())
                               p = differs(QStringLiteral("the message"), message(), QString());
                           return p;
                       }};
        const Row marks{QStringLiteral("kodik/vokarin/list/{id} (panel marks)"),
                        {{"path", "/api/kodik/vokarin/list/" + animeText}},
                        {QStringLiteral("episode panel lists the episodes without marks"),
                         QStringLiteral("episode panel lists the episodes")},
                        [&] {
                            open(false);
                            QQuickItem *button = find(QStringLiteral("episodesButton"));
                            QVERIFY(button);
                            vokarin::test::clickDrawn(m_window, button);
                        },
                        [&](Fault) {
                            QObject *menu = controller()->property("menu").value<QObject *>();
                            const auto *entries = menu->property("entries").value<QAbstractItemModel *>();
                            QString p =
                                differs(QStringLiteral("the menu page"), menu->property("page").toString(),
                                        QStringLiteral("episodes"));
                            // At least as many entries as episodes are wanted, not exactly as
                            // many, so the panel may hold further lines.
                            if (p.isEmpty() && (!entries || entries->rowCount() < episodes.size()))
                                p = QStringLiteral("the episode panel lacks entries");
                            return p;
                        }};
        const Row uploads{
            QStringLiteral("site kodik/additional/{a}/{e} (uploads)"),
            {{"pathPrefix", "/site/kodik/additional/"}},
            {QStringLiteral("reported (\"vokarin; …\"), kodik still asked, sources resolved"),
             QStringLiteral("\"Загрузка...\" while it waits")},
            [&] { open(false); },
            [&](Fault f) {
                if (f == Fault::Delayed)
                    return differs(QStringLiteral("the message"), message(), QStringLiteral("Загрузка..."));
                QString p = resolved(f);
                // The "x" is just a text that is not empty, meaning "not yet". It never reaches
                // the table, since the line below gives the message. The report is sent on its
                // own, so it is waited for separately from the sources.
                if (p.isEmpty() &&
                    !within([&] { return reported("vokarin") ? QString() : QStringLiteral("x"); }).isEmpty())
                    p = QStringLiteral("no report of the uploads' failure");
                return p;
            }};
        const Row kodik{
            QStringLiteral("site videos/sources/… (kodik)"),
            {{"pathPrefix", "/site/videos/sources/"}},
            {QStringLiteral("reported (\"kodik; …\"), \"") + kNotFound + QStringLiteral("\""),
             QStringLiteral("\"Загрузка...\" while it waits")},
            [&] { open(false); },
            [&](Fault f) {
                if (f == Fault::Delayed)
                    return differs(QStringLiteral("the message"), message(), QStringLiteral("Загрузка..."));
                // The message and the report are two separate effects of one failure. Both are
                // required, the message first.
                QString p =
                    within([&] { return differs(QStringLiteral("the message"), message(), kNotFound); });
                if (p.isEmpty() &&
                    !within([&] { return reported("kodik") ? QString() : QStringLiteral("x"); }).isEmpty())
                    p = QStringLiteral("no report of kodik's failure");
                return p;
            }};
        // A report is sent when a provider has failed, so the sources get a 500 beside it to bring
        // one about. The user's message must be the same whether the report itself fails or hangs.
        const Row report{
            QStringLiteral("site reports/catch/ (kodik failing too)"),
            {{"path", "/site/reports/catch/"}},
            {QStringLiteral("not reported again; \"") + kNotFound + QStringLiteral("\""),
             QStringLiteral("\"") + kNotFound + QStringLiteral("\" while the report hangs")},
            [&] { open(false); },
            [&](Fault) {
                return within([&] { return differs(QStringLiteral("the message"), message(), kNotFound); });
            },
            {},
            {{"pathPrefix", "/site/videos/sources/"}}};
        const Row moments{QStringLiteral("skips/find/{a}/{e}"),
                          {{"pathPrefix", "/api/skips/find/"}},
                          {QStringLiteral("no moments of before, sources resolved"),
                           QStringLiteral("no moments of before")},
                          [&] { open(false); },
                          [&](Fault f) {
                              // Waiting for the sources gives this visit time to do its work
                              // before the store is asked for moments. Under a delay the store is
                              // looked at right away, and the old moments must be gone already.
                              QString p = resolved(f);
                              if (p.isEmpty() && !store().skips().toArray().isEmpty())
                                  p = QStringLiteral("moments shown that this visit did not load");
                              return p;
                          }};
        const Row media{
            QStringLiteral("video/… (the 720 playlist)"),
            {{"pathPrefix", "/video/"}},
            {QStringLiteral("\"Произошла ошибка сети.\""), QStringLiteral("loading: time \"загрузка...\""),
             QStringLiteral(
                 "not a playlist (manifest parsing, a network error): \"Произошла ошибка сети.\"")},
            [&] { open(false); },
            [&](Fault f) {
                if (f == Fault::Delayed)
                    return differs(QStringLiteral("the time"), controller()->property("timeText").toString(),
                                   QStringLiteral("загрузка..."));
                // Has its own limit of 8000 ms, as the error comes from the media playback, which
                // takes longer to give up than a single request. The wait in sweep() is shorter
                // but does not cut this one off.
                return within(
                    [&] {
                        return differs(QStringLiteral("the message"), message(),
                                       QStringLiteral("Произошла ошибка сети."));
                    },
                    8000);
            }};
        sweep(QStringLiteral("player"), {list, marks, uploads, kodik, report, moments, media});
    }
};

// Supplies main(), which builds the application object and runs the private slots in the order of
// their declaration. The class with Q_OBJECT is defined in this .cpp, so its moc code has to be
// included after it.
QTEST_MAIN(TestFaultSweep)
#include "tst_faultsweep.moc"
