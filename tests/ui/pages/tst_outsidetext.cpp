// Text that comes from outside the client (the service, a provider, another
// user, the user's own typing) on every screen that shows it, in the real
// client under Xvfb against the stand-in: marked-up names and titles are
// drawn as typed, tags and all, and a picture they name is never fetched.
// The stand-in serves the marked-up records in place of its own (its
// injected answers), and presence records as another client would send them.

#include "apptestharness.h"
#include "framesdrawn.h"
#include "playerfixture.h"
#include "signedinclient.h"
#include "standinprocess.h"
#include "ui/store/page.h"
#include "ui/theme/fonts.h"
#include "uidriver.h"

#include <QFont>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

#include <algorithm>
#include <clocale>
#include <memory>

#include "app/qmlmodules.h"

using standintest::Standin;
using vokarin::test::findItem;

namespace {

const QString kBold = QStringLiteral("<b>x</b>");

// Every item under `root` whose `text` holds a tag, shown or not: a text
// laid out as markup fetches its pictures whether it shows or not.
void collectMarked(QQuickItem *root, QList<QQuickItem *> &found)
{
    if (root->inherits("QQuickText")) {
        const QString text = root->property("text").toString();
        if (text.contains(kBold) || text.contains(QLatin1String("<img ")))
            found << root;
    }
    for (QQuickItem *child : root->childItems())
        collectMarked(child, found);
}

// A picture under `root` is still on its way.
bool loading(QQuickItem *root)
{
    if (root->inherits("QQuickImageBase") && root->property("status").toInt() == 2) // Image.Loading
        return true;
    const auto children = root->childItems();
    return std::any_of(children.cbegin(), children.cend(), loading);
}

// Every visible item of that name under `root`.
void collectShown(QQuickItem *root, const QString &name, QList<QQuickItem *> &found)
{
    if (!root || !root->isVisible())
        return;
    if (root->objectName() == name)
        found << root;
    for (QQuickItem *child : root->childItems())
        collectShown(child, name, found);
}

} // namespace

class TestOutsideText : public QObject {
    Q_OBJECT

    Standin m_standin;
    QJsonObject m_scenarios;
    // Where the pictures named in the texts point: it must never be asked.
    QTcpServer m_listener;
    QStringList m_asked;
    int m_canaries = 0;
    std::unique_ptr<vokarin::test::AppHarness> m_app;
    QQuickWindow *m_window = nullptr;

    vokarin::Store &store() { return m_app->services().store; }
    QQuickItem *find(const QString &name) const { return findItem(m_window->contentItem(), name); }

    QString picture(const QString &name = QStringLiteral("x")) const
    {
        return QStringLiteral("<img src=\"http://127.0.0.1:%1/%2.png\" width=600 height=600>")
            .arg(m_listener.serverPort())
            .arg(name);
    }
    // The two marked-up texts by turns.
    QString markup(int i) const { return i % 2 == 0 ? picture() : kBold; }

    void fault(const QJsonObject &fault) { m_standin.control("POST", QStringLiteral("faults"), fault); }
    // From now on the stand-in answers `body` to every request under `prefix`.
    void serve(const QString &prefix, const QJsonValue &body)
    {
        fault({{"pathPrefix", prefix}, {"body", body}, {"contentType", "application/json"}});
    }

    // Anime records of the stand-in with marked-up titles and descriptions.
    QJsonArray markedAnime(const QString &path)
    {
        QJsonArray list = m_standin.get(path).array();
        for (qsizetype i = 0; i < list.size(); ++i) {
            QJsonObject anime = list[i].toObject();
            QJsonObject titles = anime[QStringLiteral("titles")].toObject();
            titles[QStringLiteral("russian")] = markup(int(i));
            anime[QStringLiteral("titles")] = titles;
            anime[QStringLiteral("description")] = markup(int(i) + 1);
            list[i] = anime;
        }
        return list;
    }
    static QJsonObject user(const QString &id, const QString &name, int level)
    {
        return {{"id", id}, {"username", name}, {"level", level}};
    }
    // What another client sends while watching, as the events socket keeps it.
    void watching(const QString &username)
    {
        m_standin.control("POST", QStringLiteral("presence"),
                          {{"simulate", false},
                           {"username", username},
                           {"anime_id", 4000},
                           {"anime_title", picture()},
                           {"episode", 3},
                           {"translation", kBold},
                           {"time", 95},
                           {"ageSeconds", 1}});
    }

    // The texts under `root` that hold markup, once at least `atLeast` are
    // there; each is laid out as typed: the tags take the room their
    // characters take, and no room is made for a 600 px picture.
    void expectPlain(QQuickItem *root, int atLeast)
    {
        QList<QQuickItem *> marked;
        QTRY_VERIFY_WITH_TIMEOUT((marked.clear(), collectMarked(root, marked), marked.size() >= atLeast),
                                 15000);
        for (QQuickItem *text : std::as_const(marked)) {
            const QString shown = text->property("text").toString();
            const QFontMetricsF metrics(text->property("font").value<QFont>());
            const double typed = metrics.horizontalAdvance(shown.section(QLatin1Char('\n'), 0, 0));
            QVERIFY2(text->implicitWidth() >= 0.9 * typed,
                     qPrintable(QStringLiteral("%1 (%2) is %3 px wide, typed it takes %4")
                                    .arg(text->objectName(), shown)
                                    .arg(text->implicitWidth())
                                    .arg(typed)));
            QVERIFY2(text->implicitHeight() < 4 * metrics.height(),
                     qPrintable(QStringLiteral("%1 (%2) is %3 px high")
                                    .arg(text->objectName(), shown)
                                    .arg(text->implicitHeight())));
        }
    }

    // A text of the test's own, drawn as markup in the same window, names a
    // picture of its own. The page's pictures are in first, so the picture
    // loader has room for every request it holds (it starts the newest
    // first when it has none): once the listener was asked for the test's
    // picture, one named by a text laid out before would have been asked for
    // too.
    void expectNothingFetched()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!loading(m_window->contentItem()), 15000);
        QQmlComponent component(qmlEngine(m_window));
        component.setData("import QtQuick\nText { textFormat: Text.StyledText }", QUrl());
        std::unique_ptr<QQuickItem> canary(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(canary, qPrintable(component.errorString()));
        const QString name = QStringLiteral("canary%1").arg(++m_canaries);
        canary->setProperty("text", picture(name));
        canary->setParentItem(m_window->contentItem());
        QTRY_VERIFY2_WITH_TIMEOUT(m_asked.contains(QLatin1Char('/') + name + QStringLiteral(".png")),
                                  qPrintable(m_asked.join(QLatin1Char(' '))), 10000);
        QCOMPARE(m_asked, QStringList{QLatin1Char('/') + name + QStringLiteral(".png")});
        m_asked.clear();
    }

    void screenshot(const QString &name)
    {
        vokarin::test::FramesDrawn drawn(m_window);
        m_window->update();
        (void)drawn.wait(2000);
        QVERIFY(!vokarin::test::saveArtifact(m_window, QStringLiteral("outside-text-") + name).isEmpty());
    }

    void open(vokarin::page::Id page, const QJsonObject &props, const QString &name)
    {
        store().navigate(page, props);
        QTRY_VERIFY_WITH_TIMEOUT(find(name), 5000);
    }
    void typeInto(const QString &input, const QString &text)
    {
        QQuickItem *field = find(input);
        QVERIFY(field);
        vokarin::test::clickDrawn(m_window, field);
        QTRY_VERIFY_WITH_TIMEOUT(field->hasActiveFocus(), 5000);
        vokarin::test::typeText(m_window, text);
    }

    // The player's entries labelled `label`, clicked where they are drawn.
    void clickEntry(const QString &label)
    {
        QQuickItem *found = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QList<QQuickItem *> entries;
                collectShown(find(QStringLiteral("menuList")), QStringLiteral("menuEntry"), entries);
                for (QQuickItem *e : std::as_const(entries))
                    if (e->property("label").toString() == label)
                        found = e;
                return found != nullptr;
            }(),
            10000);
        press(found);
    }
    // The pointer moves there first, as a user's does: that brings the
    // player's faded controls back.
    void press(QQuickItem *target)
    {
        QVERIFY(target);
        QTest::mouseMove(m_window, vokarin::test::centreOf(target));
        vokarin::test::clickDrawn(m_window, target);
    }
    void openPlayer(const char *scenario, QJsonArray episodes = {})
    {
        const QJsonObject example = m_scenarios[QLatin1String(scenario)].toObject();
        const QString error =
            playertest::openPlayer(m_standin, store(), example[QStringLiteral("anime")].toDouble(),
                                   example[QStringLiteral("episode")].toInt(),
                                   example[QStringLiteral("translation")].toString(), episodes);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("playerPage")), 5000);
    }

    void signIn()
    {
        const QString error = vokarin::test::openSignedIn(*m_app, m_standin);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_window = m_app->window();
    }

private Q_SLOTS:
    void initTestCase()
    {
        std::setlocale(LC_NUMERIC, "C");
        vokarin::Fonts::load();
        const QString started = playertest::startWithMedia(m_standin);
        QVERIFY2(started.isEmpty(), qPrintable(started));
        m_scenarios = m_standin.control("GET", QStringLiteral("scenarios")).object();
        QVERIFY(!m_scenarios.isEmpty());
        QVERIFY(m_listener.listen(QHostAddress::LocalHost));
        connect(&m_listener, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_listener.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->canReadLine())
                        return;
                    m_asked << QString::fromLatin1(socket->readLine().split(' ').value(1));
                    socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    void init()
    {
        m_standin.reset();
        m_asked.clear();
        m_app = std::make_unique<vokarin::test::AppHarness>(m_standin.base(),
                                                            QStringLiteral("vokarin-test-outsidetext"));
    }
    void cleanup()
    {
        m_window = nullptr;
        m_app.reset();
        m_standin.control("DELETE", QStringLiteral("faults"));
    }

    void home()
    {
        serve(QStringLiteral("/api/anime/filter"),
              markedAnime(QStringLiteral("/api/anime/filter?size=4&page=0")));
        signIn();
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("homePage")), 5000);
        expectPlain(find(QStringLiteral("homePage")), 8);
        screenshot(QStringLiteral("home"));
        expectNothingFetched();
    }

    void animePage()
    {
        const QJsonArray anime = markedAnime(QStringLiteral("/api/anime/ids?ids=4007"));
        serve(QStringLiteral("/api/anime/ids"), anime);
        signIn();
        open(vokarin::page::Anime, {{"id", 4007}}, QStringLiteral("animePage"));
        expectPlain(find(QStringLiteral("animePage")), 2);
        screenshot(QStringLiteral("anime"));
        expectNothingFetched();
    }

    // The heading repeats the user's typing; the cards show what was found.
    void search()
    {
        serve(QStringLiteral("/api/anime/search"),
              markedAnime(QStringLiteral("/api/anime/filter?size=4&page=0")));
        signIn();
        open(vokarin::page::Search, {}, QStringLiteral("searchPage"));
        typeInto(QStringLiteral("searchInput"), kBold);
        QTRY_VERIFY_WITH_TIMEOUT(!m_standin.log(QStringLiteral("/api/anime/search")).isEmpty(), 10000);
        expectPlain(find(QStringLiteral("searchPage")), 1 + 8);
        screenshot(QStringLiteral("search"));
        expectNothingFetched();
    }

    void library()
    {
        serve(QStringLiteral("/api/anime/ids"),
              markedAnime(QStringLiteral("/api/anime/ids?ids=4000,4007,4014")));
        signIn();
        open(vokarin::page::My, {}, QStringLiteral("libraryPage"));
        expectPlain(find(QStringLiteral("libraryPage")), 6);
        screenshot(QStringLiteral("library"));
        expectNothingFetched();
    }

    // Friends named by their own choice, one of them watching something
    // whose title another client sent, and a request from a third.
    void friends()
    {
        serve(QStringLiteral("/api/users/friends/my"),
              QJsonObject{{"content", QJsonArray{QJsonObject{{"target", user("f-1", picture(), 3)}},
                                                 QJsonObject{{"target", user("f-2", kBold, 5)}}}},
                          {"count", 2}});
        serve(
            QStringLiteral("/api/users/friends/requests/received"),
            QJsonArray{QJsonObject{{"id", "r-1"}, {"sender", user("f-3", kBold + QStringLiteral("2"), 1)}}});
        watching(kBold);
        signIn();
        open(vokarin::page::Friends, {}, QStringLiteral("friendsPage"));
        // Two names, a presence line and the sender of the request.
        expectPlain(find(QStringLiteral("friendsPage")), 4);
        QList<QQuickItem *> presence;
        collectShown(find(QStringLiteral("friendsPage")), QStringLiteral("userRowPresence"), presence);
        QCOMPARE(presence.size(), 1);
        QVERIFY(
            presence.first()->property("text").toString().startsWith(QStringLiteral("смотрит ") + picture()));
        screenshot(QStringLiteral("friends"));
        expectNothingFetched();
    }

    // The heading repeats the user's typing; the rows show who was found.
    void userSearch()
    {
        serve(QStringLiteral("/api/app2/users/search/"),
              QJsonObject{{"content", QJsonArray{user("f-4", picture(), 2), user("f-5", kBold, 9)}}});
        signIn();
        open(vokarin::page::Friends, {}, QStringLiteral("friendsPage"));
        typeInto(QStringLiteral("friendsSearchInput"), kBold);
        // The search is under way before anything else is looked at: a
        // search timer outlives the page it was typed into.
        QTRY_VERIFY_WITH_TIMEOUT(!m_standin.log(QStringLiteral("/api/app2/users/search/")).isEmpty(), 10000);
        expectPlain(find(QStringLiteral("userSearch")), 1 + 2);
        screenshot(QStringLiteral("friends-search"));
        expectNothingFetched();
    }

    void profile()
    {
        serve(QStringLiteral("/api/users/info/"), user("f-2", kBold, 5));
        watching(kBold);
        signIn();
        open(vokarin::page::Profile, {{"username", kBold}}, QStringLiteral("profilePage"));
        // The name and the presence line.
        expectPlain(find(QStringLiteral("profilePage")), 2);
        screenshot(QStringLiteral("profile"));
        expectNothingFetched();
    }

    // The signed-in user's own name, in the side navigation's user block.
    void ownName()
    {
        const auto [access, refresh] = m_standin.loginDemo();
        QJsonObject me = m_standin.get(QStringLiteral("/api/users/me"), access).object();
        me[QStringLiteral("username")] = picture();
        serve(QStringLiteral("/api/users/me"), me);
        signIn();
        expectPlain(find(QStringLiteral("userBlock")), 1);
        expectNothingFetched();
    }

    // The quality page: who uploaded a source, or which provider gave it.
    void playerQualities_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("answers"); // what the stand-in answers with markup
        QTest::addColumn<QString>("field");
        QTest::newRow("uploader") << "showcase"
                                  << "/site/kodik/additional/"
                                  << "uploader";
        QTest::newRow("provider") << "kodikOnly"
                                  << "/site/videos/sources/"
                                  << "srcName";
    }
    void playerQualities()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, answers);
        QFETCH(QString, field);
        const QJsonObject example = m_scenarios[scenario].toObject();
        QUrlQuery query{{"translation", example[QStringLiteral("translation")].toString()}};
        if (field == QLatin1String("srcName"))
            query.addQueryItem(QStringLiteral("source"), QStringLiteral("kodik"));
        QJsonArray sources = m_standin
                                 .get(answers +
                                      QStringLiteral("%1/%2?")
                                          .arg(example[QStringLiteral("anime")].toDouble())
                                          .arg(example[QStringLiteral("episode")].toInt()) +
                                      query.toString(QUrl::FullyEncoded))
                                 .array();
        QVERIFY(!sources.isEmpty());
        for (qsizetype i = 0; i < sources.size(); ++i) {
            QJsonObject source = sources[i].toObject();
            source[field] = markup(int(i));
            sources[i] = source;
        }
        serve(answers, sources);
        signIn();
        openPlayer(qPrintable(scenario));
        QTRY_VERIFY_WITH_TIMEOUT(!store().currentQualities().toArray().isEmpty(), 30000);
        press(findItem(find(QStringLiteral("playerPage")), QStringLiteral("settingsButton")));
        clickEntry(QStringLiteral("Качество"));
        expectPlain(find(QStringLiteral("menuList")), 1);
        screenshot(QStringLiteral("player-quality-") + field);
        expectNothingFetched();
    }

    // The translation panel lists the titles of the episode's translations.
    void playerTranslations()
    {
        const QJsonObject example = m_scenarios[QStringLiteral("showcase")].toObject();
        QJsonArray episodes = playertest::episodesOf(m_standin, example[QStringLiteral("anime")].toDouble());
        for (qsizetype i = 0; i < episodes.size(); ++i) {
            QJsonObject episode = episodes[i].toObject();
            QJsonArray translations = episode[QStringLiteral("translations")].toArray();
            translations.append(
                QJsonObject{{"translation", QJsonObject{{"title", picture()}, {"note", "voice"}}}});
            translations.append(
                QJsonObject{{"translation", QJsonObject{{"title", kBold}, {"note", "subtitles"}}}});
            episode[QStringLiteral("translations")] = translations;
            episodes[i] = episode;
        }
        signIn();
        openPlayer("showcase", episodes);
        QTRY_VERIFY_WITH_TIMEOUT(!store().currentQualities().toArray().isEmpty(), 30000);
        press(findItem(find(QStringLiteral("playerPage")), QStringLiteral("translationsButton")));
        expectPlain(find(QStringLiteral("menuList")), 2);
        screenshot(QStringLiteral("player-translations"));
        expectNothingFetched();
    }
};

QTEST_MAIN(TestOutsideText)
#include "tst_outsidetext.moc"
