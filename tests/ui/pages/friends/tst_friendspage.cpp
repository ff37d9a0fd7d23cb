// The friends page in the real client under Xvfb against the stand-in: page
// buttons, live presence lines, accepting requests and the user search,
// pressed and typed into like a user does; the requests read back from the
// stand-in's log, the user cache file checked, bad answers injected.

#include "app/services.h"
#include "apptestharness.h"
#include "framesdrawn.h"
#include "services/api/apiclient.h"
#include "standinprocess.h"
#include "ui/pages/friends/friendscontroller.h"
#include "ui/pages/usertext.h"
#include "ui/store/page.h"
#include "ui/theme/fonts.h"
#include "uidriver.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <algorithm>
#include <memory>

#include "app/qmlmodules.h"

using standintest::Standin;
using vokarin::test::findItem;

namespace {
const QString kFriendsPath = QStringLiteral("/api/users/friends/my");
const QString kRequestsPath = QStringLiteral("/api/users/friends/requests/received");
const QString kAcceptPath = QStringLiteral("/api/users/friends/requests/");
const QString kPresencePath = QStringLiteral("/api/events/presense");
const QString kSearchPath = QStringLiteral("/api/app2/users/search/");
constexpr int kPauseMs = vokarin::FriendsController::typingPauseMs;
// The program reads the friends' presence again every 30 s. The case that
// watches the lines follow reads it every 300 ms rather than wait that out;
// the others count the presence requests and watch the loaded page stand
// still, at the program's period.
constexpr int kProgramRefreshMs = 30000;
constexpr int kRefreshMs = 300;

// Every visible item of that name, in the order of the item tree.
void findAll(QQuickItem *root, const QString &name, QList<QQuickItem *> &found)
{
    if (!root || !root->isVisible())
        return;
    if (root->objectName() == name)
        found << root;
    for (QQuickItem *child : root->childItems())
        findAll(child, name, found);
}

// What one user row shows.
struct Row {
    QString name;
    QString presence; // empty when hidden
    QString tag;      // empty when hidden
    QQuickItem *item = nullptr;
};
} // namespace

class TestFriendsPage : public QObject {
    Q_OBJECT

    Standin m_standin;
    std::unique_ptr<vokarin::test::AppHarness> m_app;
    QQuickWindow *m_window = nullptr;

    vokarin::AppServices &services() { return m_app->services(); }
    vokarin::Store &store() { return services().store; }
    QQuickItem *find(const QString &name) const { return findItem(m_window->contentItem(), name); }
    bool shown(const QString &name) const { return vokarin::test::shown(find(name)); }
    QObject *controller() const
    {
        QQuickItem *page = find(QStringLiteral("friendsPage"));
        return page ? page->property("controller").value<QObject *>() : nullptr;
    }

    // The rows a Repeater made, as drawn.
    QList<Row> rows(const QString &repeater) const
    {
        QList<Row> list;
        QQuickItem *r = find(repeater);
        if (!r || !r->parentItem()->isVisible())
            return list;
        const int count = r->property("count").toInt();
        for (int i = 0; i < count; ++i) {
            QQuickItem *item = nullptr;
            QMetaObject::invokeMethod(r, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i));
            Row row;
            row.item = item;
            const auto text = [item](const QString &name) {
                QQuickItem *found = findItem(item, name);
                if (!vokarin::test::shown(found))
                    return QString();
                if (name == QLatin1String("userRowTag"))
                    found = found->childItems().first();
                return found->property("text").toString();
            };
            row.name = text(QStringLiteral("userRowName"));
            row.presence = text(QStringLiteral("userRowPresence"));
            row.tag = text(QStringLiteral("userRowTag"));
            list << row;
        }
        return list;
    }
    QStringList names(const QList<Row> &list) const
    {
        QStringList out;
        for (const Row &r : list)
            out << r.name;
        return out;
    }
    Row row(const QString &repeater, const QString &name) const
    {
        for (const Row &r : rows(repeater))
            if (r.name == name)
                return r;
        return {};
    }
    int pageButtons() const { return find(QStringLiteral("pageButtons"))->property("count").toInt(); }
    void pressPageButton(int number)
    {
        QList<QQuickItem *> buttons;
        findAll(find(QStringLiteral("pageButtons")), QStringLiteral("pageButton"), buttons);
        std::sort(buttons.begin(), buttons.end(),
                  [](QQuickItem *a, QQuickItem *b) { return a->x() < b->x(); });
        QVERIFY(buttons.size() >= number);
        click(buttons.at(number - 1));
    }
    void click(QQuickItem *item)
    {
        // The item is where the last frame drew it.
        vokarin::test::FramesDrawn drawn(m_window);
        m_window->update();
        (void)drawn.wait(2000);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, vokarin::test::centreOf(item));
    }

    // The page numbers of the friends pages asked for, in order.
    QStringList friendsPagesAsked()
    {
        QStringList pages;
        for (const QJsonValue &entry : m_standin.log(kFriendsPath))
            pages << QUrlQuery(entry[QStringLiteral("rawQuery")].toString())
                         .queryItemValue(QStringLiteral("page"));
        return pages;
    }
    QJsonArray puts(const QString &username)
    {
        QJsonArray list;
        for (const QJsonValue &entry : m_standin.log(kAcceptPath))
            if (entry[QStringLiteral("method")].toString() == QLatin1String("PUT") &&
                (username.isEmpty() ||
                 entry[QStringLiteral("decodedPath")].toString() == kAcceptPath + username))
                list.append(entry);
        return list;
    }
    QJsonValue userCache() const
    {
        QFile file(m_app->settings.dataFolder + QStringLiteral("/cache/users.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).array();
    }
    bool cachedUser(const QString &username) const
    {
        for (const QJsonValue &user : userCache().toArray())
            if (user[QStringLiteral("username")].toString() == username)
                return true;
        return false;
    }

    void type(const QString &text)
    {
        for (const QChar c : text) {
            const int key = c.isLetter() ? c.toUpper().unicode() : c.unicode();
            QTest::sendKeyEvent(QTest::Click, m_window, Qt::Key(key), QString(c), Qt::NoModifier);
        }
    }
    void erase(qsizetype count)
    {
        for (qsizetype i = 0; i < count; ++i)
            QTest::keyClick(m_window, Qt::Key_Backspace);
    }
    void focusInput()
    {
        QQuickItem *input = find(QStringLiteral("friendsSearchInput"));
        click(input);
        QTRY_VERIFY_WITH_TIMEOUT(input->hasActiveFocus(), 5000);
    }

    void openFriends()
    {
        store().navigate(vokarin::page::Friends);
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("friendsPage")), 5000);
    }
    // The split view with both lists loaded.
    void waitForLists()
    {
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("friendsSplitView")), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!controller()->property("friendsLoading").toBool() &&
                                     !controller()->property("requestsLoading").toBool() &&
                                     !m_standin.log(kFriendsPath).isEmpty() &&
                                     !m_standin.log(kRequestsPath).isEmpty(),
                                 10000);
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
                                                            QStringLiteral("vokarin-test-friends"));
        if (qstrcmp(QTest::currentTestFunction(), "presenceFollowsWhileShown") == 0 ||
            qstrcmp(QTest::currentTestFunction(), "aRefreshTouchesOnlyTheRowThatChanged") == 0)
            m_app->settings.periods.presenceRefreshMs = kRefreshMs;
        const auto [access, refresh] = m_standin.loginDemo();
        vokarin::SessionCookies::writePair(services().cookies, QString::fromLatin1(access),
                                           QString::fromLatin1(refresh));
        QCoro::waitFor(services().cookies.flushed());
        const QString error = m_app->open();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_window = m_app->window();
        QTRY_VERIFY_WITH_TIMEOUT(store().userInfo().isObject(), 10000);
    }

    void cleanup()
    {
        m_window = nullptr;
        m_app.reset();
    }

    void friendsPagesAndPresence()
    {
        // The stand-in saw neko-chan and ren_tanaka hours ago; the three
        // simulated friends are watching.
        openFriends();
        waitForLists();
        const QString heading = find(QStringLiteral("friendsHeading"))->property("text").toString() +
                                QLatin1Char(' ') +
                                find(QStringLiteral("friendsCount"))->property("text").toString();
        QCOMPARE(heading, QStringLiteral("Друзья (13)"));
        QCOMPARE(pageButtons(), 3);
        QCOMPARE(names(rows(QStringLiteral("friendRows"))),
                 (QStringList{"sakura_hana", "neko-chan", "kaito", "mizuki", "ren_tanaka"}));

        // The page's names in one presence request, in page order.
        QTRY_COMPARE_WITH_TIMEOUT(m_standin.log(kPresencePath).size(), 1, 5000);
        QCOMPARE(m_standin.log(kPresencePath).first()[QStringLiteral("rawQuery")].toString(),
                 QStringLiteral("users=sakura_hana,neko-chan,kaito,mizuki,ren_tanaka"));
        for (const QString &watcher :
             {QStringLiteral("sakura_hana"), QStringLiteral("kaito"), QStringLiteral("mizuki")})
            QTRY_VERIFY2_WITH_TIMEOUT(
                row(QStringLiteral("friendRows"), watcher).presence.startsWith(QStringLiteral("смотрит ")),
                qPrintable(watcher), 5000);
        QVERIFY(row(QStringLiteral("friendRows"), QStringLiteral("sakura_hana"))
                    .presence.contains(QStringLiteral(" серия, ")));
        QCOMPARE(row(QStringLiteral("friendRows"), QStringLiteral("neko-chan")).presence,
                 QStringLiteral("онлайн"));
        QCOMPARE(row(QStringLiteral("friendRows"), QStringLiteral("ren_tanaka")).presence,
                 QStringLiteral("онлайн"));
        QVERIFY(row(QStringLiteral("friendRows"), QStringLiteral("ren_tanaka")).tag.isEmpty());

        // The requests list: page 0 only, five of the seven, each with its button.
        QCOMPARE(names(rows(QStringLiteral("requestRows"))),
                 (QStringList{"kira-sensei", "ayane", "daichi", "emiko", "fumio"}));
        QCOMPARE(m_standin.log(kRequestsPath).size(), 1);
        QCOMPARE(m_standin.log(kRequestsPath).first()[QStringLiteral("rawQuery")].toString(),
                 QStringLiteral("size=5&page=0"));
        // Every user shown is in the user cache.
        QTRY_VERIFY_WITH_TIMEOUT(
            cachedUser(QStringLiteral("ren_tanaka")) && cachedUser(QStringLiteral("fumio")), 5000);
        QString artefact = vokarin::test::saveArtifact(m_window, QStringLiteral("friends"));
        QVERIFY(!artefact.isEmpty());
        // Loaded, the page is still: no loader turns, nothing is redrawn.
        vokarin::test::FramesDrawn frames(m_window);
        for (int i = 0; i < 20 && frames.wait(300); ++i)
            frames.clear();
        QTest::qWait(1500); // how long the screen is watched, not a wait for something
        QCOMPARE(frames.count(), 0);

        // The last page: three friends.
        pressPageButton(3);
        QTRY_COMPARE_WITH_TIMEOUT(names(rows(QStringLiteral("friendRows"))),
                                  (QStringList{"hinata", "kenji", "midori"}), 5000);
        QCOMPARE(pageButtons(), 3);
        // Nobody here has a record: the level tags stand in their place.
        for (const Row &r : rows(QStringLiteral("friendRows"))) {
            QVERIFY2(r.presence.isEmpty(), qPrintable(r.presence));
            QVERIFY2(r.tag.endsWith(QStringLiteral(" уровень")), qPrintable(r.name));
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_standin.log(kPresencePath).size(), 2, 5000);
        QCOMPARE(m_standin.log(kPresencePath).last()[QStringLiteral("rawQuery")].toString(),
                 QStringLiteral("users=hinata,kenji,midori"));
        // The page shown again asks for nothing; the next press is the first
        // request after it.
        pressPageButton(3);
        pressPageButton(2);
        QTRY_COMPARE_WITH_TIMEOUT(friendsPagesAsked().size(), 3, 5000);
        QCOMPARE(friendsPagesAsked(), (QStringList{"0", "2", "1"}));
        QTRY_COMPARE_WITH_TIMEOUT(names(rows(QStringLiteral("friendRows"))),
                                  (QStringList{"yuki_onna", "haruto", "akari", "sora", "tsubasa"}), 5000);
    }

    // A page the service failed to give is not taken for the one shown: the
    // next press asks for it again.
    void aFailedPageCanBeAskedAgain()
    {
        openFriends();
        waitForLists();
        const QStringList first{"sakura_hana", "neko-chan", "kaito", "mizuki", "ren_tanaka"};
        m_standin.control("POST", QStringLiteral("faults"),
                          {{"path", kFriendsPath}, {"status", 500}, {"times", 1}});
        pressPageButton(3);
        QTRY_COMPARE_WITH_TIMEOUT(friendsPagesAsked(), (QStringList{"0", "2"}), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!controller()->property("friendsLoading").toBool(), 5000);
        // The first page stays, and is still the one shown: pressing 1 asks
        // for nothing.
        QCOMPARE(names(rows(QStringLiteral("friendRows"))), first);
        pressPageButton(1);
        pressPageButton(3);
        QTRY_COMPARE_WITH_TIMEOUT(friendsPagesAsked(), (QStringList{"0", "2", "2"}), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(names(rows(QStringLiteral("friendRows"))),
                                  (QStringList{"hinata", "kenji", "midori"}), 5000);
    }

    void presenceFollowsWhileShown()
    {
        // A friend who just started watching goes on to the next episode,
        // then stops: the line follows on the page as it stands.
        const auto watching = [this](int episode, int at, qint64 ageSeconds) {
            m_standin.control("POST", QStringLiteral("presence"),
                              {{"username", "ren_tanaka"},
                               {"anime_title", "Свежее"},
                               {"episode", episode},
                               {"translation", "AniDUB"},
                               {"time", at},
                               {"ageSeconds", ageSeconds}});
        };
        const auto line = [this] {
            return row(QStringLiteral("friendRows"), QStringLiteral("ren_tanaka")).presence;
        };
        watching(4, 65, 5);
        openFriends();
        waitForLists();
        QTRY_COMPARE_WITH_TIMEOUT(line(), QStringLiteral("смотрит Свежее, 4 серия, AniDUB, 01:05"), 5000);
        watching(5, 12, 0);
        QTRY_COMPARE_WITH_TIMEOUT(line(), QStringLiteral("смотрит Свежее, 5 серия, AniDUB, 00:12"),
                                  kRefreshMs + 5000);
        // He stops: half a minute on, the last record the service keeps is
        // older than a watcher's (posted here as it is by then).
        watching(5, 12, vokarin::presenceFreshSeconds + 1);
        QTRY_COMPARE_WITH_TIMEOUT(line(), QStringLiteral("онлайн"), kRefreshMs + 5000);
        QVERIFY(m_standin.log(kPresencePath).size() >= 3);
        // The simulated watchers are still watching, by the records read again.
        QVERIFY(row(QStringLiteral("friendRows"), QStringLiteral("kaito"))
                    .presence.startsWith(QStringLiteral("смотрит ")));
        QCOMPARE(friendsPagesAsked(), QStringList{"0"});
    }

    // A refresh in which one friend's activity changes touches that row
    // alone: every row keeps its item, and the list tells the view of that
    // one row's line and of nothing else, then or at the refreshes after.
    void aRefreshTouchesOnlyTheRowThatChanged()
    {
        // Records that stand still: the simulated watchers' positions move
        // on with the clock and would change their lines at every refresh.
        m_standin.control("POST", QStringLiteral("presence"), {{"simulate", false}});
        const auto watching = [this](const QString &username, int episode) {
            m_standin.control("POST", QStringLiteral("presence"),
                              {{"username", username},
                               {"anime_title", "Свежее"},
                               {"episode", episode},
                               {"translation", "AniDUB"},
                               {"time", 65},
                               {"ageSeconds", 0}});
        };
        const auto line = [this](const QString &username) {
            return row(QStringLiteral("friendRows"), username).presence;
        };
        watching(QStringLiteral("kaito"), 2);
        watching(QStringLiteral("ren_tanaka"), 4);
        openFriends();
        waitForLists();
        QTRY_COMPARE_WITH_TIMEOUT(line(QStringLiteral("ren_tanaka")),
                                  QStringLiteral("смотрит Свежее, 4 серия, AniDUB, 01:05"), 5000);
        QCOMPARE(line(QStringLiteral("kaito")), QStringLiteral("смотрит Свежее, 2 серия, AniDUB, 01:05"));

        auto *friends = controller()->property("friends").value<QAbstractItemModel *>();
        QVERIFY2(friends, "the friends are not a list model");
        QCOMPARE(friends->rowCount(), 5);
        QList<QPointer<QQuickItem>> items;
        for (const Row &r : rows(QStringLiteral("friendRows")))
            items << r.item;
        QSignalSpy changed(friends, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(friends, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(friends, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(friends, &QAbstractItemModel::rowsRemoved);

        watching(QStringLiteral("ren_tanaka"), 5);
        QTRY_COMPARE_WITH_TIMEOUT(line(QStringLiteral("ren_tanaka")),
                                  QStringLiteral("смотрит Свежее, 5 серия, AniDUB, 01:05"),
                                  kRefreshMs + 5000);
        // Three more refreshes answered, with nothing new in them.
        const qsizetype asked = m_standin.log(kPresencePath).size();
        QTRY_VERIFY_WITH_TIMEOUT(m_standin.log(kPresencePath).size() >= asked + 4, 4 * kRefreshMs + 5000);

        QCOMPARE(changed.size(), 1);
        const QList<QVariant> change = changed.first();
        QCOMPARE(change.at(0).value<QModelIndex>().row(), 4);
        QCOMPARE(change.at(1).value<QModelIndex>().row(), 4);
        QList<QByteArray> roles;
        for (int role : change.at(2).value<QList<int>>())
            roles << friends->roleNames().value(role);
        QCOMPARE(roles, QList<QByteArray>{"presenceLine"});
        QCOMPARE(reset.size() + inserted.size() + removed.size(), 0);
        const QList<Row> now = rows(QStringLiteral("friendRows"));
        QCOMPARE(now.size(), items.size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            QVERIFY2(items.at(i) && items.at(i) == now.at(i).item, qPrintable(now.at(i).name));
        }
        QCOMPARE(line(QStringLiteral("kaito")), QStringLiteral("смотрит Свежее, 2 серия, AniDUB, 01:05"));
    }

    void theProgramReadsPresenceEvery30s()
    {
        // The period the presence case shortens, as the program's
        // composition root builds it; the other cases run at it.
        QCOMPARE(vokarin::AppSettings::fromBuild().periods.presenceRefreshMs, kProgramRefreshMs);
    }

    void acceptingRequests()
    {
        openFriends();
        waitForLists();
        // The first acceptance answers late: the button makes way for a loader.
        m_standin.control(
            "POST", QStringLiteral("faults"),
            {{"method", "PUT"}, {"path", kAcceptPath + "kira-sensei"}, {"delayMs", 1500}, {"times", 1}});
        m_standin.control(
            "POST", QStringLiteral("faults"),
            {{"method", "PUT"}, {"path", kAcceptPath + "ayane"}, {"status", 500}, {"times", 1}});
        const auto button = [this](int index) {
            return findItem(rows(QStringLiteral("requestRows")).at(index).item,
                            QStringLiteral("acceptButton"));
        };
        const auto label = [&button](int index) {
            QQuickItem *b = button(index);
            return vokarin::test::shown(b) ? b->property("text").toString() : QString();
        };
        QCOMPARE(label(0), QStringLiteral("Принять"));
        click(button(0));
        QTRY_VERIFY_WITH_TIMEOUT(vokarin::test::shown(findItem(rows(QStringLiteral("requestRows")).at(0).item,
                                                               QStringLiteral("acceptLoader"))),
                                 1500);
        QTRY_COMPARE_WITH_TIMEOUT(label(0), QStringLiteral("Заявка принята"), 5000);
        QCOMPARE(puts(QStringLiteral("kira-sensei")).size(), 1);
        // The button's press is its own: the profile does not open.
        QCOMPARE(store().pageId(), vokarin::page::Friends);

        // A second press does nothing; the next press is the next request.
        click(button(0));
        click(button(1));
        QTRY_COMPARE_WITH_TIMEOUT(label(1), QStringLiteral("Ошибка"), 5000);
        QCOMPARE(puts({}).size(), 2);
        QCOMPARE(puts(QStringLiteral("kira-sensei")).size(), 1);
        // Neither list reloads: the accepted request keeps its row.
        QCOMPARE(names(rows(QStringLiteral("requestRows"))).first(), QStringLiteral("kira-sensei"));
        QCOMPARE(m_standin.log(kRequestsPath).size(), 1);
        QCOMPARE(m_standin.log(kFriendsPath).size(), 1);
        // And the service has the new friend.
        QCOMPARE(m_standin
                     .get(QStringLiteral("/api/users/friends/status/kira-sensei"),
                          services().cookies.value(QStringLiteral("access")).toUtf8())
                     .body,
                 QByteArray("friend"));
    }

    void userSearchSendsOneSegment_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("segment");
        QTest::addColumn<bool>("found");
        QTest::newRow("slash") << QStringLiteral("slash/user") << QStringLiteral("slash%2Fuser") << true;
        QTest::newRow("question mark")
            << QStringLiteral("what?user") << QStringLiteral("what%3Fuser") << true;
        QTest::newRow("number sign, percent, space")
            << QStringLiteral("#1 100%") << QStringLiteral("%231%20100%25") << false;
        QTest::newRow("Cyrillic") << QStringLiteral("кот") << QStringLiteral("%D0%BA%D0%BE%D1%82") << false;
    }
    void userSearchSendsOneSegment()
    {
        QFETCH(QString, text);
        QFETCH(QString, segment);
        QFETCH(bool, found);
        openFriends();
        waitForLists();
        focusInput();
        type(text);
        // At once: the heading and the loader instead of the lists, no results.
        QCOMPARE(find(QStringLiteral("userSearchHeading"))->property("text").toString(),
                 QStringLiteral("Поиск \"%1\":").arg(text));
        QVERIFY(!shown(QStringLiteral("friendsSplitView")));
        QVERIFY(shown(QStringLiteral("userSearchLoader")));
        QVERIFY(rows(QStringLiteral("userSearchRows")).isEmpty());

        QTRY_COMPARE_WITH_TIMEOUT(m_standin.log(kSearchPath).size(), 1, kPauseMs + 5000);
        const QJsonObject sent = m_standin.log(kSearchPath).first().toObject();
        QCOMPARE(sent[QStringLiteral("path")].toString(), kSearchPath + segment);
        QCOMPARE(sent[QStringLiteral("decodedPath")].toString(), kSearchPath + text);
        QCOMPARE(sent[QStringLiteral("rawQuery")].toString(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("userSearchLoader")), 5000);
        const QList<Row> results = rows(QStringLiteral("userSearchRows"));
        if (found) {
            // The service matched the whole name: it came back as a user.
            QVERIFY2(names(results).contains(text), qPrintable(names(results).join(',')));
            QTRY_VERIFY_WITH_TIMEOUT(cachedUser(text), 5000);
            QVERIFY(row(QStringLiteral("userSearchRows"), text).tag.endsWith(QStringLiteral(" уровень")));
            if (text.contains(QLatin1Char('/')))
                QVERIFY(!vokarin::test::saveArtifact(m_window, QStringLiteral("friends-search")).isEmpty());
        } else {
            QVERIFY(results.isEmpty());
        }

        // Typing again empties the results until the new answer.
        type(QStringLiteral("x"));
        QVERIFY(rows(QStringLiteral("userSearchRows")).isEmpty());
        QVERIFY(shown(QStringLiteral("userSearchLoader")));
        // Emptied, the input brings back fresh lists.
        erase(text.size() + 1);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("friendsSplitView")), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(friendsPagesAsked(), (QStringList{"0", "0"}), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(rows(QStringLiteral("friendRows")).size(), 5, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(m_standin.log(kRequestsPath).size(), 2, 5000);
        // One search per pause, the last one with the empty text.
        QTRY_COMPARE_WITH_TIMEOUT(m_standin.log(kSearchPath).size(), 2, kPauseMs + 5000);
        QCOMPARE(m_standin.log(kSearchPath).last()[QStringLiteral("path")].toString(), kSearchPath);
    }

    // From the search input Tab goes through the friends, the page buttons,
    // then each request and its accept button, each with its ring; Enter and
    // Space do what a press does, and the keys stay on a button that made
    // way for a loader meanwhile.
    void keyboard()
    {
        openFriends();
        waitForLists();
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        focusInput();
        QList<QQuickItem *> order;
        for (const Row &r : rows(QStringLiteral("friendRows")))
            order << r.item;
        QList<QQuickItem *> buttons;
        findAll(find(QStringLiteral("pageButtons")), QStringLiteral("pageButton"), buttons);
        std::sort(buttons.begin(), buttons.end(),
                  [](QQuickItem *a, QQuickItem *b) { return a->x() < b->x(); });
        QCOMPARE(buttons.size(), 3);
        order << buttons;
        for (const Row &r : rows(QStringLiteral("requestRows")))
            order << r.item << findItem(r.item, QStringLiteral("acceptButton"));
        QCOMPARE(order.size(), 5 + 3 + 2 * 5);
        const auto ringShown = [](QQuickItem *control) {
            for (QQuickItem *child : control->childItems())
                if (child->objectName() == QLatin1String("focusRing"))
                    return vokarin::test::shown(child);
            return false;
        };
        for (qsizetype i = 0; i < order.size(); ++i) {
            QTest::keyClick(m_window, Qt::Key_Tab);
            QVERIFY2(order.at(i)->hasActiveFocus(), qPrintable(QString::number(i)));
            QVERIFY2(ringShown(order.at(i)), qPrintable(QString::number(i)));
            if (i == 6)
                QVERIFY(!vokarin::test::saveArtifact(m_window, QStringLiteral("friends-focus")).isEmpty());
        }

        // Enter on page button 3 loads that page; the keys come back to the
        // button once the loader has made way for it again.
        for (int i = 0; i < 2 * 5; ++i)
            QTest::keyClick(m_window, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(buttons.at(2)->hasActiveFocus());
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(names(rows(QStringLiteral("friendRows"))),
                                  (QStringList{"hinata", "kenji", "midori"}), 5000);
        QCOMPARE(friendsPagesAsked(), (QStringList{"0", "2"}));
        QVERIFY(buttons.at(2)->hasActiveFocus());

        // Space on the last accept button, with the answer late: the loader
        // stands in for it, then the button is back with the keys.
        for (int i = 0; i < 2 * 5; ++i)
            QTest::keyClick(m_window, Qt::Key_Tab);
        QQuickItem *accept = order.last();
        QVERIFY(accept->hasActiveFocus());
        m_standin.control("POST", QStringLiteral("faults"),
                          {{"method", "PUT"}, {"pathPrefix", kAcceptPath}, {"delayMs", 800}, {"times", 1}});
        QTest::keyClick(m_window, Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(!accept->isVisible(), 2000);
        QTRY_COMPARE_WITH_TIMEOUT(accept->property("text").toString(), QStringLiteral("Заявка принята"),
                                  5000);
        QVERIFY(accept->isVisible());
        QVERIFY(accept->hasActiveFocus());
        QCOMPARE(puts(QStringLiteral("fumio")).size(), 1);
        QCOMPARE(store().pageId(), vokarin::page::Friends);

        // Return on a friend opens the profile.
        QQuickItem *kenji = row(QStringLiteral("friendRows"), QStringLiteral("kenji")).item;
        for (int i = 0; i < 40 && !kenji->hasActiveFocus(); ++i)
            QTest::keyClick(m_window, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(kenji->hasActiveFocus());
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(store().pageId(), vokarin::page::Profile, 5000);
        QCOMPARE(store().pageProps(), QJsonValue(QJsonObject{{"username", "kenji"}}));
    }

    // A long search text is cut at the page's edge, the loader still beside it.
    void aLongSearchTextIsCut()
    {
        openFriends();
        waitForLists();
        focusInput();
        type(QString(120, QLatin1Char('w')));
        // The search outlives the page: it is answered before the services go.
        const auto answered = qScopeGuard([this] {
            QTRY_COMPARE_WITH_TIMEOUT(m_standin.log(kSearchPath).size(), 1, kPauseMs + 5000);
            QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("userSearchLoader")), 5000);
        });
        QQuickItem *heading = find(QStringLiteral("userSearchHeading"));
        QVERIFY(heading->property("truncated").toBool());
        QVERIFY(shown(QStringLiteral("userSearchLoader")));
        const QString cut = vokarin::test::endsBeforeItsLoader(
            heading, find(QStringLiteral("userSearchLoader")), find(QStringLiteral("friendsPage")), 35);
        QVERIFY2(cut.isEmpty(), qPrintable(cut));
    }

    void aRowOpensTheProfile()
    {
        openFriends();
        waitForLists();
        const Row friendRow = row(QStringLiteral("friendRows"), QStringLiteral("mizuki"));
        QVERIFY(friendRow.item);
        click(findItem(friendRow.item, QStringLiteral("userRowName")));
        QTRY_COMPARE_WITH_TIMEOUT(store().pageId(), vokarin::page::Profile, 5000);
        QCOMPARE(store().pageProps(), QJsonValue(QJsonObject{{"username", "mizuki"}}));
    }

    void badAnswers_data()
    {
        QTest::addColumn<QString>("friendsBody"); // empty: the stand-in's own
        QTest::addColumn<QString>("presenceBody");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QString>("count");
        QTest::addColumn<int>("presenceLines");
        const QString one =
            QStringLiteral("[{\"target\":{\"id\":\"u-1\",\"username\":\"one\",\"level\":2}}]");
        QTest::newRow("no content") << QStringLiteral("{\"count\":13}") << QString() << QStringList() << 3
                                    << QStringLiteral("(13)") << 0;
        QTest::newRow("count as text") << QStringLiteral("{\"content\":%1,\"count\":\"13\"}").arg(one)
                                       << QString() << QStringList{"one"} << 3 << QStringLiteral("(13)") << 0;
        QTest::newRow("ten thousand friends")
            << QStringLiteral("{\"content\":%1,\"count\":10000}").arg(one) << QString() << QStringList{"one"}
            << 2000 << QStringLiteral("(10000)") << 0;
        QTest::newRow("users without names")
            << QStringLiteral("{\"content\":[{\"target\":{\"id\":\"u-9\",\"level\":4}},{\"target\":null},7,"
                              "{\"target\":{\"id\":\"u-1\",\"username\":\"one\"}}],\"count\":3}")
            << QString() << QStringList{"", "", "one"} << 1 << QStringLiteral("(3)") << 0;
        QTest::newRow("a list for a page")
            << QStringLiteral("[1,2]") << QString() << QStringList() << 0 << QStringLiteral("()") << 0;
        QTest::newRow("presence not a list")
            << QString() << QStringLiteral("{\"sakura_hana\":1}")
            << QStringList{"sakura_hana", "neko-chan", "kaito", "mizuki", "ren_tanaka"} << 3
            << QStringLiteral("(13)") << 0;
        QTest::newRow("presence without times")
            << QString() << QStringLiteral("[{\"username\":\"sakura_hana\",\"anime_title\":\"x\"},5,null]")
            << QStringList{"sakura_hana", "neko-chan", "kaito", "mizuki", "ren_tanaka"} << 3
            << QStringLiteral("(13)") << 0;
        QTest::newRow("the stand-in's own")
            << QString() << QString()
            << QStringList{"sakura_hana", "neko-chan", "kaito", "mizuki", "ren_tanaka"} << 3
            << QStringLiteral("(13)") << 5;
    }
    void badAnswers()
    {
        QFETCH(QString, friendsBody);
        QFETCH(QString, presenceBody);
        QFETCH(QStringList, names);
        QFETCH(int, buttons);
        QFETCH(QString, count);
        QFETCH(int, presenceLines);
        const auto answer = [this](const QString &path, const QString &body) {
            if (!body.isEmpty())
                m_standin.control(
                    "POST", QStringLiteral("faults"),
                    {{"path", path}, {"status", 200}, {"body", body}, {"contentType", "application/json"}});
        };
        answer(kFriendsPath, friendsBody);
        answer(kPresencePath, presenceBody);
        openFriends();
        waitForLists();
        QTRY_COMPARE_WITH_TIMEOUT(this->names(rows(QStringLiteral("friendRows"))), names, 5000);
        QCOMPARE(pageButtons(), buttons);
        QCOMPARE(find(QStringLiteral("friendsCount"))->property("text").toString(), count);
        if (!names.isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(!m_standin.log(kPresencePath).isEmpty(), 5000);
        const auto withPresence = [this] {
            int n = 0;
            for (const Row &r : rows(QStringLiteral("friendRows")))
                n += r.presence.isEmpty() ? 0 : 1;
            return n;
        };
        QTRY_COMPARE_WITH_TIMEOUT(withPresence(), presenceLines, 5000);
        // The window still answers: a page button still loads its page.
        if (buttons > 1) {
            pressPageButton(2);
            QTRY_COMPARE_WITH_TIMEOUT(friendsPagesAsked(), (QStringList{"0", "1"}), 5000);
        }
        // The user cache is still a list of users that can be found.
        QTRY_VERIFY_WITH_TIMEOUT(userCache().isArray() && !userCache().toArray().isEmpty(), 5000);
        for (const QJsonValue &user : userCache().toArray())
            QVERIFY2(user.isObject() && user[QStringLiteral("username")].isString(),
                     QJsonDocument(userCache().toArray()).toJson().constData());
    }

    void badSearchAnswers_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("no content") << QStringLiteral("{\"count\":3}") << QStringList();
        QTest::newRow("a list") << QStringLiteral("[{\"id\":\"u-1\",\"username\":\"one\"}]") << QStringList();
        QTest::newRow("entries that are not users")
            << QStringLiteral(
                   "{\"content\":[1,null,{\"id\":\"u-5\",\"username\":\"five\",\"level\":1},{\"level\":2}]}")
            << QStringList{"five", ""};
    }
    void badSearchAnswers()
    {
        QFETCH(QString, body);
        QFETCH(QStringList, names);
        m_standin.control("POST", QStringLiteral("faults"),
                          {{"pathPrefix", kSearchPath},
                           {"status", 200},
                           {"body", body},
                           {"contentType", "application/json"}});
        openFriends();
        waitForLists();
        focusInput();
        type(QStringLiteral("k"));
        QTRY_COMPARE_WITH_TIMEOUT(m_standin.log(kSearchPath).size(), 1, kPauseMs + 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("userSearchLoader")), 5000);
        QCOMPARE(this->names(rows(QStringLiteral("userSearchRows"))), names);
        // Once the friends were cached, the cache is still a list of users.
        QTRY_VERIFY_WITH_TIMEOUT(cachedUser(QStringLiteral("fumio")), 5000);
        if (names.contains(QStringLiteral("five")))
            QTRY_VERIFY_WITH_TIMEOUT(cachedUser(QStringLiteral("five")), 5000);
        for (const QJsonValue &user : userCache().toArray())
            QVERIFY(user.isObject() && user[QStringLiteral("username")].isString());
    }
};

QTEST_MAIN(TestFriendsPage)
#include "tst_friendspage.moc"
