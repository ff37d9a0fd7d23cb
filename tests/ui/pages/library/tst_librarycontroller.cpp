// The library page's loading against the real stand-in, with the controller
// the client's own controllers make: the history first, then its anime with
// the first fifteen ids, whatever either answer holds; failures leave the
// list empty; and a page that goes while an answer is on its way.

#include "pagesfixture.h"
#include "standinprocess.h"
#include "ui/pages/library/librarycontroller.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using standintest::Standin;
using vokarin::LibraryController;

namespace {

const QString historyPath = QStringLiteral("/api/episodes/saves/recently");
const QString animesPath = QStringLiteral("/api/anime/ids");
// Long enough to act while the answer waits, short enough to wait for.
constexpr int slowMs = 1500;

QJsonValue json(const char *text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text));
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

// Ids of the anime the stand-in's catalogue has: 4000, 4007, …
QJsonArray catalogueIds(int count)
{
    QJsonArray ids;
    for (int i = 0; i < count; ++i)
        ids.append(4000 + 7 * i);
    return ids;
}

QString joined(const QJsonArray &ids)
{
    QStringList out;
    for (const QJsonValue &id : ids)
        out << QString::number(id.toInt());
    return out.join(QLatin1Char(','));
}

QList<int> idsOf(const QJsonArray &animes)
{
    QList<int> ids;
    for (const QJsonValue &a : animes)
        ids << a[QStringLiteral("id")].toInt();
    return ids;
}

} // namespace

class TestLibraryController : public QObject {
    Q_OBJECT

    Standin m_standin;
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<pagestest::Services> m_services;
    // Stands for the page: it owns its controller, which dies with it.
    std::unique_ptr<QObject> m_page;

    LibraryController *showPage()
    {
        m_page = std::make_unique<QObject>();
        LibraryController *c = m_services->controllers.library(m_page.get());
        c->show();
        return c;
    }

    /// `path` answers `body` (200, JSON) instead of the service.
    void answer(const QString &path, const QJsonValue &body)
    {
        m_standin.control("POST", QStringLiteral("faults"), {{"path", path}, {"body", body}});
    }
    void fault(const QString &path, QJsonObject how)
    {
        how.insert(QStringLiteral("path"), path);
        m_standin.control("POST", QStringLiteral("faults"), how);
    }

    /// The ids of each anime request received, in order.
    QStringList idsSent()
    {
        QStringList out;
        for (const QJsonValue &e : m_standin.log(animesPath))
            out << e[QStringLiteral("query")][QStringLiteral("ids")].toString();
        return out;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_standin.start(), qPrintable(m_standin.output())); }

    void init()
    {
        m_standin.reset();
        m_data = std::make_unique<QTemporaryDir>();
        m_services = std::make_unique<pagestest::Services>(m_data->path(), m_standin.base());
        // The history is the signed-in user's.
        vokarin::CookieStore &cookies = m_services->app.cookies;
        QCoro::waitFor(cookies.ready());
        const auto [access, refresh] = m_standin.loginDemo();
        vokarin::SessionCookies::writePair(cookies, QString::fromLatin1(access),
                                           QString::fromLatin1(refresh));
        m_standin.control("DELETE", QStringLiteral("log"));
    }

    void cleanup()
    {
        m_page.reset();
        // What the page started runs on the services: it ends before they go.
        QVERIFY(m_services->settle(slowMs + 10000));
        m_services.reset();
        m_standin.control("DELETE", QStringLiteral("faults"));
    }

    // `animes`: what anime/ids answers; null: the stand-in's own answer.
    void historyThenItsAnime_data()
    {
        QTest::addColumn<QJsonValue>("history");
        QTest::addColumn<QJsonValue>("animes");
        QTest::addColumn<QString>("ids");
        QTest::addColumn<QList<int>>("shown");

        QTest::newRow("in the history's order")
            << json("[4014, 4000, 4007]") << QJsonValue() << QStringLiteral("4014,4000,4007")
            << QList<int>{4014, 4000, 4007};
        QTest::newRow("in the answer's order")
            << json("[4014, 4000, 4007]") << json(R"([{"id": 4007}, {"id": 4014}, {"id": 4000}])")
            << QStringLiteral("4014,4000,4007") << QList<int>{4007, 4014, 4000};
        QList<int> first15;
        for (const QJsonValue &id : catalogueIds(15))
            first15 << id.toInt();
        QTest::newRow("forty: the first fifteen")
            << QJsonValue(catalogueIds(40)) << QJsonValue() << joined(catalogueIds(15)) << first15;
        QTest::newRow("empty") << json("[]") << QJsonValue() << QString() << QList<int>{};
        QTest::newRow("empty, the answer shown")
            << json("[]") << json(R"([{"id": 4021}])") << QString() << QList<int>{4021};
        QTest::newRow("not a list") << json(R"({"ids": [4000]})") << json(R"([{"id": 4021}])") << QString()
                                    << QList<int>{4021};
        QTest::newRow("non-numbers left out")
            << json(R"([4000, "x", null, {"id": 4007}, 4014.5, "4021", true, [4035], 4028])") << QJsonValue()
            << QStringLiteral("4000,4021,4028") << QList<int>{4000, 4021, 4028};
        // What cannot be read takes none of the fifteen places.
        QJsonArray padded = catalogueIds(16);
        padded.prepend(QStringLiteral("x"));
        padded.prepend(QJsonValue());
        QTest::newRow("non-numbers before the fifteenth")
            << QJsonValue(padded) << QJsonValue() << joined(catalogueIds(15)) << first15;
        QTest::newRow("answer not a list")
            << json("[4000]") << json(R"({"id": 4000})") << QStringLiteral("4000") << QList<int>{};
        QTest::newRow("answer with non-records")
            << json("[4000, 4007]") << json(R"([5, {"id": 4007}, null, "x", [1]])")
            << QStringLiteral("4000,4007") << QList<int>{4007};
    }
    void historyThenItsAnime()
    {
        QFETCH(QJsonValue, history);
        QFETCH(QJsonValue, animes);
        QFETCH(QString, ids);
        QFETCH(QList<int>, shown);
        answer(historyPath, history);
        if (!animes.isNull())
            answer(animesPath, animes);

        LibraryController *c = showPage();
        QVERIFY(c->loading());
        QVERIFY(c->animes()->isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!c->loading(), 10000);
        QCOMPARE(idsOf(c->animes()->records()), shown);
        // One request each, the history first.
        QStringList order;
        for (const QJsonValue &e : m_standin.log(QStringLiteral("/api/"))) {
            const QString path = e[QStringLiteral("path")].toString();
            if (path == historyPath || path == animesPath)
                order << path;
        }
        QCOMPARE(order, (QStringList{historyPath, animesPath}));
        QCOMPARE(idsSent(), QStringList{ids});
        // Nothing of it is kept for the next showing.
        QVERIFY(QDir(m_data->path() + QStringLiteral("/cache")).isEmpty());
        // The records as the service sent them.
        if (animes.isNull() && !shown.isEmpty())
            QCOMPARE(c->animes()->records(),
                     m_standin.get(QStringLiteral("/api/anime/ids?ids=") + ids).array());
    }

    void failureLeavesTheListEmpty_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<bool>("animesAsked");

        QTest::newRow("history 500") << historyPath << QJsonObject{{"status", 500}} << false;
        QTest::newRow("history dropped") << historyPath << QJsonObject{{"drop", true}} << false;
        // A failure's body is no list of anime, even when it looks like one.
        QTest::newRow("anime 500 with a list")
            << animesPath << QJsonObject{{"status", 500}, {"body", json(R"([{"id": 4000}])")}} << true;
        QTest::newRow("anime dropped") << animesPath << QJsonObject{{"drop", true}} << true;
    }
    void failureLeavesTheListEmpty()
    {
        QFETCH(QString, path);
        QFETCH(QJsonObject, fault);
        QFETCH(bool, animesAsked);
        // The first fault that matches a request decides its answer.
        this->fault(path, fault);
        answer(historyPath, json("[4000, 4007]"));

        LibraryController *c = showPage();
        QTRY_VERIFY_WITH_TIMEOUT(!c->loading(), 10000);
        QVERIFY(c->animes()->isEmpty());
        QCOMPARE(!idsSent().isEmpty(), animesAsked);
    }

    // Nothing of the page is touched once it is gone, and what it asked for
    // goes on: the history's anime are still asked for.
    void pageGoneWhileWaiting_data()
    {
        QTest::addColumn<QString>("slow");
        QTest::newRow("for the history") << historyPath;
        QTest::newRow("for the anime") << animesPath;
    }
    void pageGoneWhileWaiting()
    {
        QFETCH(QString, slow);
        fault(slow, {{"delayMs", slowMs}});
        showPage();
        QTRY_COMPARE_WITH_TIMEOUT(m_standin.log(slow).size(), 1, 5000);
        m_page.reset();

        QTRY_COMPARE_WITH_TIMEOUT(idsSent().size(), 1, slowMs + 5000);
        QVERIFY(m_services->settle(slowMs + 5000));
        // The next showing starts empty and asks again.
        LibraryController *c = showPage();
        QVERIFY(c->animes()->isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!c->loading(), 10000);
        QCOMPARE(idsSent().size(), 2);
        QVERIFY(!c->animes()->isEmpty());
    }
};

QTEST_MAIN(TestLibraryController)
#include "tst_librarycontroller.moc"
