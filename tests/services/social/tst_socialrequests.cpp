// The addresses the friends page asks for and the page-button count, as
// tables: a username or a typed text must reach the service as one segment or
// one value, whatever characters it holds; read back from the request lines
// the stand-in received.

#include "services/api/apiclient.h"
#include "services/api/cookiestore.h"
#include "services/api/secretstore.h"
#include "services/cache/cachefiles.h"
#include "services/cache/localcache.h"
#include "services/cache/recordcaches.h"
#include "services/social/socialservice.h"
#include "standinprocess.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

using standintest::Standin;
using vokarin::SocialService;

namespace {

// The session lives in memory for the test's run.
class NoSecrets final : public vokarin::SecretStore {
public:
    // NotFound says that no secret is stored, which is a different answer from a failed read. The
    // three coroutines finish without waiting for anything.
    QCoro::Task<ReadResult> read(QString) override { co_return ReadResult{Status::NotFound, {}}; }
    // Reports success but keeps nothing, so a later read still answers NotFound.
    QCoro::Task<bool> write(QString, QString) override { co_return true; }
    QCoro::Task<bool> remove(QString) override { co_return true; }
};

// The social service over a signed-in API client and a user cache of its own.
struct Client {
    explicit Client(const QString &base)
        : cookies(folder.filePath(QStringLiteral("session.json")), secrets)
        , api(network, cookies, QUrl(base + QStringLiteral("/api/")))
        , files(folder.path())
        , cache(files)
        , records(cache)
        , social(api, records)
    {
    }

    // Members are built in the order of their declaration, whatever the initializer list says. The
    // folder comes first because the cookie store and the cache files take paths inside it;
    // secrets, network and the caches likewise stand before the members that receive them.
    QTemporaryDir folder;
    NoSecrets secrets;
    QNetworkAccessManager network;
    vokarin::CookieStore cookies;
    vokarin::ApiClient api;
    vokarin::CacheFiles files;
    vokarin::LocalCache cache;
    vokarin::RecordCaches records;
    SocialService social;
};

} // namespace

// One server process and one signed-in client serve the whole run. The tables for page counts,
// addresses and known users call plain functions and send nothing; only
// namesReachTheServiceAsOneSegment looks at real traffic.
class TestSocialRequests : public QObject {
    Q_OBJECT

    Standin m_standin;
    // Built in initTestCase, because the server's address is known only once it has started.
    std::unique_ptr<Client> m_client;

private Q_SLOTS:
    void initTestCase()
    {
        // On failure the message carries the output of the process, which is the only hint at why
        // it did not start.
        QVERIFY2(m_standin.start(), qPrintable(m_standin.output()));
        m_client = std::make_unique<Client>(m_standin.base());
        // The store is loaded before the session pair is put in, so that loading cannot come after
        // the cookies and act on them.
        QCoro::waitFor(m_client->cookies.load());
        const auto [access, refresh] = m_standin.loginDemo();
        // The pair goes straight into the client's cookie store; the client itself sends no
        // sign-in request.
        vokarin::SessionCookies::writePair(m_client->cookies, QString::fromLatin1(access),
                                           QString::fromLatin1(refresh));
    }

    void cleanupTestCase()
    {
        // The user cache's writes end before the files go.
        QCoro::waitFor(m_client->records.findCachedUser(QStringLiteral("nobody")));
        // The members are destroyed in reverse order, so the service, the caches and the cookie
        // store are gone before the temporary folder is deleted.
        m_client.reset();
    }

    void pageButtons_data()
    {
        QTest::addColumn<QString>("count"); // JSON text of the page's `count`
        QTest::addColumn<int>("pages");
        QTest::newRow("none") << QStringLiteral("0") << 0;
        QTest::newRow("one friend") << QStringLiteral("1") << 1;
        QTest::newRow("a full page") << QStringLiteral("5") << 1;
        // Five entries fit on a page and a started page counts in full: 6 / 5 = 1.2 gives 2 pages,
        // while 5 gives exactly 1.
        QTest::newRow("one over") << QStringLiteral("6") << 2;
        QTest::newRow("twelve") << QStringLiteral("12") << 3;
        QTest::newRow("thirteen") << QStringLiteral("13") << 3;
        QTest::newRow("fifteen") << QStringLiteral("15") << 3;
        QTest::newRow("ten thousand") << QStringLiteral("10000") << 2000;
        // The fraction is not cut off before the division: 5.5 / 5 = 1.1 rounds up to 2, where a
        // count of 5 would give 1.
        QTest::newRow("fraction") << QStringLiteral("5.5") << 2;
        // A text that reads as a number counts like that number: 13 / 5 = 2.6, so 3 pages.
        QTest::newRow("numeric text") << QStringLiteral("\"13\"") << 3;
        QTest::newRow("other text") << QStringLiteral("\"many\"") << 0;
        // A negative count must give no buttons, not a negative number of them.
        QTest::newRow("negative") << QStringLiteral("-5") << 0;
        QTest::newRow("null") << QStringLiteral("null") << 0;
        // A null QString marks the missing field; the row above holds the four letters of JSON
        // null, which is a value of its own.
        QTest::newRow("missing") << QString() << 0;
        QTest::newRow("a list") << QStringLiteral("[13]") << 0;
        // The quotient is far outside the range of int, so the result has to be limited before it
        // can become one. The limit lies at 2000 or higher, as the row for ten thousand shows.
        QTest::newRow("beyond any list") << QStringLiteral("1e300") << SocialService::maxPages;
    }
    void pageButtons()
    {
        QFETCH(QString, count);
        QFETCH(int, pages);
        // The text is wrapped in an array and its first item taken, because a QJsonDocument holds
        // an array or an object at the top, not a bare number or text. "[13]" thus becomes
        // "[[13]]" and yields the inner list.
        const QJsonValue value = count.isNull()
                                     ? QJsonValue(QJsonValue::Undefined)
                                     : QJsonDocument::fromJson("[" + count.toUtf8() + "]").array().first();
        QCOMPARE(vokarin::friendsPageCount(value), pages);
    }

    void usernameIsOneSegment_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("segment");
        QTest::newRow("plain") << QStringLiteral("sakura_hana") << QStringLiteral("sakura_hana");
        // Hyphen, dot and underscore are unreserved in a URL and stay as they are.
        QTest::newRow("hyphen and dot") << QStringLiteral("neko-chan.2") << QStringLiteral("neko-chan.2");
        QTest::newRow("slash") << QStringLiteral("slash/user") << QStringLiteral("slash%2Fuser");
        QTest::newRow("question mark") << QStringLiteral("what?user") << QStringLiteral("what%3Fuser");
        // Left raw, the number sign would begin the fragment, and the name would not be sent at
        // all.
        QTest::newRow("number sign") << QStringLiteral("#1") << QStringLiteral("%231");
        // The percent sign itself has to be encoded, or a server would take it for the start of an
        // escape.
        QTest::newRow("percent") << QStringLiteral("100%") << QStringLiteral("100%25");
        QTest::newRow("space") << QStringLiteral("two words") << QStringLiteral("two%20words");
        QTest::newRow("comma") << QStringLiteral("a,b") << QStringLiteral("a%2Cb");
        // Each letter is two bytes in UTF-8 and each byte becomes one escape: "к" is D0 BA, "о" is
        // D0 BE and "т" is D1 82.
        QTest::newRow("Cyrillic") << QStringLiteral("кот") << QStringLiteral("%D0%BA%D0%BE%D1%82");
        // An empty name leaves the bare prefix with its closing slash.
        QTest::newRow("empty") << QString() << QString();
    }
    void usernameIsOneSegment()
    {
        QFETCH(QString, name);
        QFETCH(QString, segment);
        QCOMPARE(SocialService::userSearchRequest(name), QStringLiteral("app2/users/search/") + segment);
        QCOMPARE(SocialService::acceptRequest(name), QStringLiteral("users/friends/requests/") + segment);
        // Asking for a friendship and accepting one share the same address; the traffic test below
        // shows that they share the method too.
        QCOMPARE(SocialService::friendRequest(name), QStringLiteral("users/friends/requests/") + segment);
        QCOMPARE(SocialService::userInfoRequest(name), QStringLiteral("users/info/") + segment);
        QCOMPARE(SocialService::friendStatusRequest(name), QStringLiteral("users/friends/status/") + segment);
        QCOMPARE(SocialService::removeFriendRequest(name), QStringLiteral("users/friends/") + segment);
        // What a server reads back from the address is the name itself.
        const QUrl url(QStringLiteral("http://127.0.0.1/api/") + SocialService::userSearchRequest(name));
        // The path is taken in encoded form, because a decoded "slash%2Fuser" would hold a real
        // slash and the search for the last one would return just "user".
        const QString path = url.path(QUrl::FullyEncoded);
        const QString last = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        QCOMPARE(QUrl::fromPercentEncoding(last.toLatin1()), name);
        // A raw question mark would have moved the rest of the name into the query, and a raw
        // number sign into the fragment.
        QVERIFY(url.query().isEmpty());
        QVERIFY(url.fragment().isEmpty());
    }

    // What the service receives from every call that names a user: the name
    // as one segment of the request line. A name that is a dot segment would
    // be folded into the path around it ("users/info/.." is "users/"), so it
    // is refused before anything goes out.
    void namesReachTheServiceAsOneSegment_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("segment"); // in the request line; empty: nothing sent
        QTest::newRow("plain") << QStringLiteral("aoi") << QStringLiteral("aoi");
        QTest::newRow("slash") << QStringLiteral("slash/user") << QStringLiteral("slash%2Fuser");
        QTest::newRow("question mark") << QStringLiteral("what?user") << QStringLiteral("what%3Fuser");
        QTest::newRow("number sign and percent")
            << QStringLiteral("#1 100%") << QStringLiteral("%231%20100%25");
        QTest::newRow("Cyrillic") << QStringLiteral("кот") << QStringLiteral("%D0%BA%D0%BE%D1%82");
        QTest::newRow("dots inside a name") << QStringLiteral("a..b") << QStringLiteral("a..b");
        // Only "." and ".." are dot segments; three dots are an ordinary name and are sent.
        QTest::newRow("three dots") << QStringLiteral("...") << QStringLiteral("...");
        QTest::newRow("dot") << QStringLiteral(".") << QString();
        QTest::newRow("dot dot") << QStringLiteral("..") << QString();
    }
    void namesReachTheServiceAsOneSegment()
    {
        QFETCH(QString, name);
        QFETCH(QString, segment);
        // Empties the server's log, so that it holds this row's requests and nothing from signing
        // in or from earlier rows.
        m_standin.control("DELETE", QStringLiteral("log"));
        SocialService &social = m_client->social;
        // The calls run one after another, each waited for, so the log has them in this order.
        // Whether the server knows the name is not checked for names that are sent; the request
        // lines are what counts.
        const std::optional<QJsonObject> user = QCoro::waitFor(social.userInfo(name));
        const std::optional<QString> status = QCoro::waitFor(social.friendStatus(name));
        const bool requested = QCoro::waitFor(social.requestFriend(name));
        const bool removed = QCoro::waitFor(social.removeFriend(name));
        const bool accepted = QCoro::waitFor(social.accept(name));
        // An empty array means a search without hits, an empty optional a search without an
        // answer; a refused name must give the first.
        const std::optional<QJsonArray> found = QCoro::waitFor(social.searchUsers(name));

        QStringList lines;
        // Method and path are joined into one line, since several calls differ in the method alone
        // or in the path alone.
        for (const QJsonValue &entry : m_standin.log())
            lines << entry[QStringLiteral("method")].toString() + QLatin1Char(' ') +
                         entry[QStringLiteral("path")].toString();
        if (segment.isEmpty()) {
            // On failure the message lists the requests that went out although the name should
            // have been refused.
            QVERIFY2(lines.isEmpty(), qPrintable(lines.join(QLatin1Char('\n'))));
            QVERIFY(!user && !status && !requested && !removed && !accepted);
            // Nobody can be called that: nobody is found.
            QCOMPARE(found, std::optional<QJsonArray>(QJsonArray()));
            return;
        }
        // The whole list is compared, so a missing, repeated or additional request fails as well.
        // The PUT line stands there twice, once for requestFriend and once for accept.
        QCOMPARE(lines, (QStringList{
                            QStringLiteral("GET /api/users/info/") + segment,
                            QStringLiteral("GET /api/users/friends/status/") + segment,
                            QStringLiteral("PUT /api/users/friends/requests/") + segment,
                            QStringLiteral("DELETE /api/users/friends/") + segment,
                            QStringLiteral("PUT /api/users/friends/requests/") + segment,
                            QStringLiteral("GET /api/app2/users/search/") + segment,
                        }));
    }

    void presenceAsksForEveryName_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("request");
        QTest::newRow("one page") << QStringList{QStringLiteral("sakura_hana"), QStringLiteral("neko-chan")}
                                  << QStringLiteral("events/presense?users=sakura_hana,neko-chan");
        // Each name is encoded by itself and the results are joined with raw commas, so a comma
        // inside a name ("x%2Cy") cannot be mistaken for a separator. A raw "&" in "a&b=c" would
        // begin another parameter.
        QTest::newRow("names that need encoding")
            << QStringList{QStringLiteral("what?user"), QStringLiteral("a&b=c"), QStringLiteral("x,y"),
                           QStringLiteral("кот")}
            << QStringLiteral("events/presense?users=what%3Fuser,a%26b%3Dc,x%2Cy,%D0%BA%D0%BE%D1%82");
        // An empty list still gives the parameter, with no value.
        QTest::newRow("nobody") << QStringList() << QStringLiteral("events/presense?users=");
    }
    void presenceAsksForEveryName()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, request);
        QCOMPARE(SocialService::presenceRequest(names), request);
    }

    void pagesAreFiveLong()
    {
        // The size is fixed at five, the same number friendsPageCount divides by; if the two
        // differed, the buttons would not match the pages. The page number goes into the address
        // unchanged.
        QCOMPARE(SocialService::friendsRequest(2), QStringLiteral("users/friends/my?size=5&page=2"));
        QCOMPARE(SocialService::receivedRequestsRequest(0),
                 QStringLiteral("users/friends/requests/received?size=5&page=0"));
    }

    void onlyUsersThatCanBeFoundAreCached()
    {
        const QJsonObject demo{{"id", "u-1"}, {"username", "demo"}, {"level", 3}};
        // A numeric id is accepted, whereas a numeric username, as in "u-3" below, is not.
        const QJsonObject numbered{{"id", 7}, {"username", "seven"}};
        const QJsonArray given{demo,
                               QJsonObject{{"username", "no id"}},
                               QJsonObject{{"id", "u-2"}},
                               QJsonObject{{"id", "u-3"}, {"username", 5}},
                               QJsonValue(),
                               QStringLiteral("text"),
                               numbered};
        // Of the seven entries two remain, unchanged and in their order. Objects lacking an id or
        // a username text are dropped, and so are the null and the plain text, which are not
        // objects.
        QCOMPARE(vokarin::knownUsers(given), (QJsonArray{demo, numbered}));
    }
};

// Starts the tests with a QCoreApplication, which gives the network calls their event loop without
// needing a display.
QTEST_GUILESS_MAIN(TestSocialRequests)
#include "tst_socialrequests.moc"
