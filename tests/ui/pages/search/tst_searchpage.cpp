// The search page in the real client under Xvfb against the stand-in: typed
// into with key events (Latin and Cyrillic), the requests read back from the
// stand-in's log, the anime cache file checked, faults injected.

#include "services/catalogue/animerepository.h"
#include "signedinclient.h"
#include "ui/store/page.h"
#include "ui/theme/fonts.h"
#include "uidriver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTest>
#include <QUrlQuery>

#include <algorithm>
#include <memory>

#include "app/qmlmodules.h"

using standintest::Standin;
using vokarin::test::findItem;

namespace {
const QString kSearchPath = QStringLiteral("/api/anime/search");
// The least time that must pass between the last key and the search it sends. Waits for a search
// add a few seconds to it, since nothing can arrive before the pause is over.
constexpr int kPauseMs = 1500;
} // namespace

class TestSearchPage : public QObject {
    Q_OBJECT

    Standin m_standin;
    std::unique_ptr<vokarin::test::AppHarness> m_app;
    // Taken from m_app once it is signed in. Valid only between init() and cleanup(), and every
    // lookup by name starts from it.
    QQuickWindow *m_window = nullptr;

    vokarin::AppServices &services() { return m_app->services(); }
    vokarin::Store &store() { return services().store; }
    QQuickItem *find(const QString &name) const { return findItem(m_window->contentItem(), name); }
    // Null while the search page is not shown. The page hands out its controller as a property, so
    // a pointer taken from one page must not be used after navigating away.
    QObject *controller() const
    {
        QQuickItem *page = find(QStringLiteral("searchPage"));
        return page ? page->property("controller").value<QObject *>() : nullptr;
    }
    // This and the next two readers use the found item directly, so they may be called only while
    // the search page is shown.
    QString heading() const { return find(QStringLiteral("searchHeading"))->property("text").toString(); }
    bool loaderShown() const { return find(QStringLiteral("searchLoader"))->isVisible(); }
    int cards() const { return find(QStringLiteral("searchCards"))->property("count").toInt(); }
    QJsonArray searches() { return m_standin.log(kSearchPath); }
    // The cards as laid out, left to right and row by row, each with its title.
    QList<QPair<QString, QQuickItem *>> laidOut() const
    {
        // The cards are siblings of searchCards, not its children, so the search starts at the
        // parent. Other children of that parent are left out by object name, hidden cards by
        // visibility.
        QQuickItem *grid = find(QStringLiteral("searchCards"))->parentItem();
        QList<QQuickItem *> items;
        for (QQuickItem *child : grid->childItems())
            if (child->objectName() == QLatin1String("animeCard") && child->isVisible())
                items << child;
        // The order of childItems() says nothing about places on screen, so position decides:
        // cards at (200,0), (0,300) and (0,0) come out as (0,0), (200,0), (0,300). Cards of one
        // row must share exactly the same y.
        std::sort(items.begin(), items.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
        });
        QList<QPair<QString, QQuickItem *>> cards;
        for (QQuickItem *item : items)
            cards.append({findItem(item, QStringLiteral("cardTitle"))->property("text").toString(), item});
        return cards;
    }
    QStringList titles() const
    {
        QStringList out;
        for (const auto &card : laidOut())
            out << card.first;
        return out;
    }
    // Reads the file anew on each call, so it can be polled while the client writes. A missing
    // file, text that does not parse and JSON that is no list all give an empty array.
    QJsonArray animeCache() const
    {
        QFile file(m_app->settings.dataFolder + QStringLiteral("/cache/animes.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).array();
    }

    void type(const QString &text) { vokarin::test::typeText(m_window, text); }
    // One Backspace per character, so the count must match the length of the text last typed, with
    // the cursor at its end.
    void erase(int count)
    {
        for (int i = 0; i < count; ++i)
            QTest::keyClick(m_window, Qt::Key_Backspace);
    }

    void openSearch()
    {
        store().navigate(vokarin::page::Search);
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("searchPage")), 5000);
        // The input has the keys as soon as the page shows.
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("searchInput"))->hasActiveFocus(), 5000);
        QCOMPARE(heading(), QStringLiteral("Начните писать"));
        QVERIFY(!loaderShown());
    }

    // The keyword of each search the stand-in received, in order.
    QStringList keywords()
    {
        // The query is split into items before its escapes are decoded:
        // "keyword=a%26limit%3D50&limit=10&page=0" gives "a&limit=50", not "a".
        QStringList list;
        for (const QJsonValue &entry : searches())
            list << QUrlQuery(entry[QStringLiteral("rawQuery")].toString())
                        .queryItemValue(QStringLiteral("keyword"), QUrl::FullyDecoded);
        return list;
    }

private Q_SLOTS:
    void initTestCase()
    {
        vokarin::Fonts::load();
        QVERIFY2(m_standin.start(), qPrintable(m_standin.output()));
    }

    void init()
    {
        m_standin.reset();
        m_app = std::make_unique<vokarin::test::AppHarness>(m_standin.base(),
                                                            QStringLiteral("vokarin-test-search"));
        const QString error = vokarin::test::openSignedIn(*m_app, m_standin);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_window = m_app->window();
    }

    void cleanup()
    {
        // Cleared before the harness goes, so that no pointer to its window is left over between
        // cases.
        m_window = nullptr;
        m_app.reset();
    }

    void keywordIsOneQueryValue_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("encoded");
        // In each row the second value is the keyword as it must stand in the raw query. Left
        // unescaped, "&" would start a second limit parameter, "#" would end the query, and "+"
        // could be read as a space.
        QTest::newRow("spaces") << QStringLiteral("one punch man") << QStringLiteral("one%20punch%20man");
        QTest::newRow("ampersand and equals")
            << QStringLiteral("a&limit=50") << QStringLiteral("a%26limit%3D50");
        QTest::newRow("number sign") << QStringLiteral("#1") << QStringLiteral("%231");
        QTest::newRow("question mark") << QStringLiteral("why?") << QStringLiteral("why%3F");
        QTest::newRow("plus") << QStringLiteral("c++") << QStringLiteral("c%2B%2B");
        QTest::newRow("percent") << QStringLiteral("100%") << QStringLiteral("100%25");
        // Each of the five letters is two bytes in UTF-8, so ten escapes are expected.
        QTest::newRow("Cyrillic") << QStringLiteral("небес")
                                  << QStringLiteral("%D0%BD%D0%B5%D0%B1%D0%B5%D1%81");
        QTest::newRow("empty") << QString() << QString();
    }
    void keywordIsOneQueryValue()
    {
        QFETCH(QString, keyword);
        QFETCH(QString, encoded);
        // Calls the repository directly, without the page and its pause. waitFor keeps the event
        // loop running until the answer is in.
        const std::optional<QJsonArray> found = QCoro::waitFor(services().animes.search(keyword));
        QVERIFY(found);
        const QJsonObject sent = searches().last().toObject();
        // The whole query is compared, order of parameters included; the empty keyword gives
        // "keyword=&limit=10&page=0". The escapes in the inserted text are left alone because
        // arg() is called only once: a further arg() would take "%20" for a place marker.
        QCOMPARE(sent[QStringLiteral("rawQuery")].toString(),
                 QStringLiteral("keyword=%1&limit=10&page=0").arg(encoded));
        QCOMPARE(keywords().last(), keyword);
    }

    void typingSendsOneSearchAfterThePause()
    {
        openSearch();
        type(QStringLiteral("небес"));
        QElapsedTimer sinceLastKey;
        sinceLastKey.start();
        // The heading and the loader follow each key at once.
        QCOMPARE(heading(), QStringLiteral("Поиск \"небес\":"));
        QVERIFY(loaderShown());
        QTRY_COMPARE_WITH_TIMEOUT(searches().size(), 1, kPauseMs + 5000);
        QVERIFY2(sinceLastKey.elapsed() >= kPauseMs, qPrintable(QString::number(sinceLastKey.elapsed())));
        // Five keys but one keyword: each key starts the pause again, and no part of the word is
        // searched for.
        QCOMPARE(keywords(), QStringList{QStringLiteral("небес")});
        QTRY_VERIFY_WITH_TIMEOUT(!loaderShown(), 5000);
        QVERIFY(cards() > 0);
        // The search asks for limit=10, so more cards than that cannot come from one answer.
        QVERIFY(cards() <= 10);
        QVERIFY(!vokarin::test::saveArtifact(m_window, QStringLiteral("search")).isEmpty());

        // Latin text, typed after a word was found: still one search.
        erase(5);
        // Erasing and typing fit within one pause, so the emptied field in between sends no search
        // of its own and the log grows from one to two.
        type(QStringLiteral("Sky"));
        QCOMPARE(heading(), QStringLiteral("Поиск \"Sky\":"));
        QTRY_COMPARE_WITH_TIMEOUT(searches().size(), 2, kPauseMs + 5000);
        QCOMPARE(keywords().last(), QStringLiteral("Sky"));

        // Cleared: the heading at once, the results stay, and an empty
        // keyword still goes out.
        QTRY_VERIFY_WITH_TIMEOUT(!loaderShown(), 5000);
        // Counted once the loader is gone, so these are the cards of the finished "Sky" search and
        // not of one still running.
        const int shown = cards();
        erase(3);
        QCOMPARE(heading(), QStringLiteral("Начните писать"));
        QCOMPARE(cards(), shown);
        QTRY_COMPARE_WITH_TIMEOUT(searches().size(), 3, kPauseMs + 5000);
        QCOMPARE(keywords().last(), QString());
    }

    // A long text is cut at the page's edge in the heading, the loader still
    // beside it.
    void aLongTextIsCutInTheHeading()
    {
        openSearch();
        type(QString(120, QLatin1Char('w')));
        // The search outlives the page: it is answered before the services go.
        const auto answered = qScopeGuard([this] {
            // The guard runs however the case ends, also when a check below returns early.
            QTRY_COMPARE_WITH_TIMEOUT(searches().size(), 1, kPauseMs + 5000);
            QTRY_VERIFY_WITH_TIMEOUT(!loaderShown(), 5000);
        });
        QQuickItem *heading = find(QStringLiteral("searchHeading"));
        // The text has no spaces to break at and is far wider than the window, so the heading has
        // to cut it.
        QVERIFY(heading->property("truncated").toBool());
        QVERIFY(loaderShown());
        // The row places the ring as it is next polished, before the frame
        // that shows the cut text.
        QString cut;
        // The helper returns an empty string once the layout is right and otherwise the reason.
        // Each attempt stores it in cut, so the failure message carries the last one.
        QTRY_VERIFY2_WITH_TIMEOUT(
            (cut = vokarin::test::endsBeforeItsLoader(heading, find(QStringLiteral("searchLoader")),
                                                      find(QStringLiteral("searchPage")), 35))
                .isEmpty(),
            qPrintable(cut), 2000);
    }

    void aLateAnswerForAnEarlierTextIsDropped()
    {
        openSearch();
        // The first search answers 4 s late, after the second one.
        m_standin.control("POST", QStringLiteral("faults"),
                          {{"path", kSearchPath}, {"delayMs", 4000}, {"times", 1}});
        // The fault is used up by one search, so it must be this one. Were the text replaced
        // before the pause ended, only "Sky" would be sent and it would get the delay instead.
        type(QStringLiteral("небес"));
        // The first search is on its way.
        QTRY_COMPARE_WITH_TIMEOUT(services().network.findChildren<QNetworkReply *>().size(), 1,
                                  kPauseMs + 3000);
        erase(5);
        type(QStringLiteral("Sky"));
        QTRY_COMPARE_WITH_TIMEOUT(searches().size(), 2, kPauseMs + 8000);
        QTRY_VERIFY_WITH_TIMEOUT(!loaderShown(), 5000);
        // The loader has gone, so these are the results for "Sky". The first search left at least
        // one pause earlier, so its 4 s delay ends within the wait below, and the comparison after
        // that covers its arrival.
        const QJsonArray second = controller()->property("results").toJsonArray();
        // Both answers are in: the earlier text's came last and was dropped.
        QTest::qWait(4000);
        QCOMPARE(controller()->property("results").toJsonArray(), second);
        QCOMPARE(heading(), QStringLiteral("Поиск \"Sky\":"));
        QVERIFY(!loaderShown());
    }

    // A new answer that holds some of the anime shown keeps their cards (the
    // same items, in the answer's order) and makes cards only for the others.
    void aNewAnswerKeepsTheCardsOfTheAnimeItStillHolds()
    {
        // The next search answers these anime, by id and title.
        const auto answer = [this](const QList<QPair<int, QString>> &animes) {
            QJsonArray body;
            for (const auto &[id, title] : animes)
                body.append(QJsonObject{{"id", id}, {"titles", QJsonObject{{"russian", title}}}});
            // Lasts for a single search, so it has to be set before the typing that triggers that
            // search, and set again for the next one.
            m_standin.control("POST", QStringLiteral("faults"),
                              {{"path", kSearchPath}, {"status", 200}, {"body", body}, {"times", 1}});
        };
        const QString one = QStringLiteral("Один"), two = QStringLiteral("Два"),
                      three = QStringLiteral("Три"), four = QStringLiteral("Четыре");
        openSearch();
        answer({{900011, one}, {900012, two}, {900013, three}});
        type(QStringLiteral("x"));
        QTRY_COMPARE_WITH_TIMEOUT(titles(), (QStringList{one, two, three}), kPauseMs + 5000);
        // A QPointer turns null when its item is destroyed. A plain pointer could match a new card
        // that happens to lie at the old one's address.
        QHash<QString, QPointer<QQuickItem>> first;
        for (const auto &card : laidOut())
            first.insert(card.first, card.second);

        // Three moves from last to first, two from second to last, four is new and one is gone, so
        // reordering, adding and removing are all covered by one answer.
        answer({{900013, three}, {900014, four}, {900012, two}});
        type(QStringLiteral("y"));
        QTRY_COMPARE_WITH_TIMEOUT(searches().size(), 2, kPauseMs + 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!loaderShown(), 5000);
        // The titles are read by position, so this is retried until the layout has put the cards
        // in their new places.
        QTRY_COMPARE_WITH_TIMEOUT(titles(), (QStringList{three, four, two}), 5000);
        const QList<QPair<QString, QQuickItem *>> second = laidOut();
        QVERIFY2(first.value(three) && first.value(three) == second.at(0).second, "the card was made anew");
        QVERIFY2(first.value(two) && first.value(two) == second.at(2).second, "the card was made anew");
        // Null here means the card of the anime no longer in the answer was destroyed, not merely
        // hidden.
        QVERIFY(!first.value(one));
        QCOMPARE(cards(), 3);
    }

    void aPendingSearchOutlivesThePage()
    {
        openSearch();
        type(QStringLiteral("небес"));
        // Leaves while the pause is still running, so the search has not been sent yet. The page
        // is then seen to be gone before the search is waited for.
        store().navigate(vokarin::page::Index);
        QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("searchPage")), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(searches().size(), 1, kPauseMs + 5000);
        QCOMPARE(keywords(), QStringList{QStringLiteral("небес")});
        // Its results still reach the anime cache.
        const QJsonArray found =
            m_standin
                .get(QStringLiteral(
                    "/api/anime/search?keyword=%D0%BD%D0%B5%D0%B1%D0%B5%D1%81&limit=10&page=0"))
                .array();
        // The first entry is used below, which needs a list that is not empty.
        QVERIFY(!found.isEmpty());
        const auto cached = [this](const QJsonValue &id) {
            for (const QJsonValue &a : animeCache())
                if (a[QStringLiteral("id")] == id)
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(cached(found.first()[QStringLiteral("id")]), 5000);
        // Shown again, the page starts empty.
        openSearch();
        QCOMPARE(cards(), 0);
    }

    void aFoundAnimeOpensFromTheCache()
    {
        openSearch();
        type(QStringLiteral("небес"));
        QTRY_VERIFY_WITH_TIMEOUT(cards() > 0, kPauseMs + 5000);
        const QString title = find(QStringLiteral("animeCard"))
                                  ->property("anime")
                                  .value<QJSValue>()
                                  .property(QStringLiteral("titles"))
                                  .property(QStringLiteral("russian"))
                                  .toString();
        QVERIFY(!title.isEmpty());
        // The record must be on disk before the click, as the anime page is meant to find it
        // there.
        QTRY_VERIFY_WITH_TIMEOUT(!animeCache().isEmpty(), 5000);
        // Holds back the fresh record for 5 s. The two waits after the click allow 3 s and 1.5 s,
        // 4.5 s together, so a title that shows in time cannot come from this request.
        m_standin.control("POST", QStringLiteral("faults"),
                          {{"path", "/api/anime/ids"}, {"delayMs", 5000}, {"times", 1}});
        vokarin::test::clickDrawn(m_window, find(QStringLiteral("cardPictureMouse")));
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("animeTitle")), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("animeTitle"))->property("text").toString().size() > 0,
                                 1500);
    }

    void badAnswers_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("cards");
        QTest::addColumn<QStringList>("cachedIds");
        QTest::newRow("not a list") << QStringLiteral("{\"error\":\"x\"}") << 0 << QStringList();
        QTest::newRow("text") << QStringLiteral("\"nothing\"") << 0 << QStringList();
        // Of the five elements only the last is an object, so there is one card and one cached id.
        QTest::newRow("non-objects") << QStringLiteral("[1,\"x\",null,[],{\"id\":900001}]") << 1
                                     << QStringList{QStringLiteral("900001")};
        // All three are objects and get a card, even without titles or with a number in their
        // place. Only the one with an id may enter the cache.
        QTest::newRow("anime without fields") << QStringLiteral("[{},{\"id\":900002},{\"titles\":7}]") << 3
                                              << QStringList{QStringLiteral("900002")};
    }
    void badAnswers()
    {
        QFETCH(QString, body);
        QFETCH(int, cards);
        QFETCH(QStringList, cachedIds);
        openSearch();
        // The body goes out as it stands under a JSON content type and with status 200, so the
        // client sees a successful request and has to cope with the content itself. With no
        // "times" the fault is not limited to one search.
        m_standin.control(
            "POST", QStringLiteral("faults"),
            {{"path", kSearchPath}, {"status", 200}, {"body", body}, {"contentType", "application/json"}});
        type(QStringLiteral("x"));
        QTRY_COMPARE_WITH_TIMEOUT(searches().size(), 1, kPauseMs + 5000);
        // The loader has to go even when the answer holds nothing usable.
        QTRY_VERIFY_WITH_TIMEOUT(!loaderShown(), 5000);
        // The fetched column hides the method of the same name, hence this->.
        QCOMPARE(this->cards(), cards);
        // The cache file stays a list of anime with ids.
        for (const QString &id : cachedIds) {
            // The lambda is called on the spot and reads the file again on each attempt. Ids are
            // compared as text because the expected ones are strings.
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    for (const QJsonValue &a : animeCache())
                        if (a[QStringLiteral("id")].toVariant().toString() == id)
                            return true;
                    return false;
                }(),
                5000);
        }
        // Covers every entry in the file, not only the expected ids. For rows that cache nothing
        // an empty or missing file passes.
        for (const QJsonValue &a : animeCache())
            QVERIFY2(a.isObject() && a.toObject().contains(QStringLiteral("id")),
                     QJsonDocument(animeCache()).toJson().constData());
        // The client's window is still open after the bad answer.
        QVERIFY(m_window->isVisible());
    }
};

// The class is declared in a .cpp file, so the moc output for its Q_OBJECT has to be included
// here, after the declaration.
QTEST_MAIN(TestSearchPage)
#include "tst_searchpage.moc"
