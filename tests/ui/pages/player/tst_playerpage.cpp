// The player screen in the real client under Xvfb, against the stand-in and
// its generated media, driven by pointer and key events: an episode row
// plays, the watch button resumes a save (again after a change of
// translation), the next episode, the last episode of a translation, the
// hotkeys, full screen, the controls' fade and the notice of a failing source.

#include "playerfixture.h"
#include "signedinclient.h"
#include "ui/pages/player/playercontroller.h"
#include "ui/store/page.h"
#include "ui/theme/fonts.h"
#include "uidriver.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "app/qmlmodules.h"

using standintest::Standin;
using vokarin::test::findItem;

namespace {
const QString kId = QStringLiteral("id");
const QString kNumber = QStringLiteral("number");
const QString kTitle = QStringLiteral("title");
const QString kTranslations = QStringLiteral("translations");
const QString kTranslation = QStringLiteral("translation");
} // namespace

class TestPlayerPage : public QObject {
    Q_OBJECT

    Standin m_standin;
    QJsonObject m_scenarios;
    std::unique_ptr<vokarin::test::AppHarness> m_app;
    // Borrowed from m_app and null outside init() to cleanup(); find() dereferences it, so every
    // helper built on find() needs a running client.
    QQuickWindow *m_window = nullptr;

    vokarin::AppServices &services() { return m_app->services(); }
    vokarin::Store &store() { return services().store; }
    // Searches the item tree anew on each call and gives null when nothing matches, which lets
    // QTRY conditions notice items that QML creates or destroys while they poll.
    QQuickItem *find(const QString &name) const { return findItem(m_window->contentItem(), name); }
    QQuickItem *page() const { return find(QStringLiteral("playerPage")); }
    QObject *controller() const
    {
        // Looked up through the page every time instead of being cached, so it turns null once the
        // player page is gone and does not dangle.
        return page() ? page()->property("controller").value<QObject *>() : nullptr;
    }
    QObject *engine() const
    {
        QObject *c = controller();
        return c ? c->property("engine").value<QObject *>() : nullptr;
    }
    // Gives -1 without an engine. Waits for a lower bound therefore keep waiting until a player
    // exists, while a bare upper bound such as "< 5" is also met with no engine, so tests pair it
    // with a lower one.
    double position() const { return engine() ? engine()->property("position").toDouble() : -1; }
    // Reads the same property as position(); the hotkey test uses it where the value has to hold
    // right after the key, without polling.
    double shownPosition() const { return engine() ? engine()->property("position").toDouble() : -1; }
    // An unknown name gives an empty object, whose "anime" then reads as 0.
    QJsonObject scenario(const char *name) const { return m_scenarios.value(QLatin1String(name)).toObject(); }

    // A user sees only drawn frames: the click waits for the next one.
    void click(QQuickItem *target)
    {
        // By default a failed QVERIFY in a helper returns from the helper only: the test is marked
        // failed, but its caller runs on to the next line.
        QVERIFY(target);
        vokarin::test::clickDrawn(m_window, target);
    }
    void release(Qt::Key key, const QString &text = {})
    {
        // Only the release is sent, with no press before it, because the player's hotkeys act on
        // release. The text matters as well as the key: letters are recognised by the character
        // they type, arrows by their key code.
        QTest::sendKeyEvent(QTest::Release, m_window, key, text, Qt::NoModifier);
    }

    QJsonArray episodesOf(double anime) { return playertest::episodesOf(m_standin, anime); }

    // Opens the anime page and waits for its episode rows.
    void openAnimePage(double anime)
    {
        // Goes through the store as navigation inside the client does, with the anime's id as the
        // page's parameter.
        store().navigate(vokarin::page::Anime, QJsonObject{{kId, anime}});
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("episodeRow")), 10000);
    }

    void openPlayer(double anime, int number, const QString &translation)
    {
        // The fixture reports failure as text, and an empty string means success. This helper
        // returns as soon as the page exists, before any video runs, so tests that need a loaded
        // stream call waitPlaying() next.
        const QString error = playertest::openPlayer(m_standin, store(), anime, number, translation);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(page(), 5000);
    }

    // Playing: the position moves on.
    void waitPlaying(double beyond = 1) { QTRY_VERIFY_WITH_TIMEOUT(position() > beyond, 30000); }

    QImage videoFrame()
    {
        // The cut is taken from the size of the grab itself, so it stays right if the screen's
        // scale makes the image larger than the window. For a 1024 x 650 grab it starts at 256,
        // 162 and measures 512 x 216.
        const QImage frame = m_window->grabWindow();
        // The middle of the picture: the clock the media shows runs there,
        // away from the controls.
        return frame.copy(frame.width() / 4, frame.height() / 4, frame.width() / 2, frame.height() / 3);
    }

private Q_SLOTS:
    void initTestCase()
    {
        vokarin::Fonts::load(); // as the client does, so the screenshots show its fonts
        const QString started = playertest::startWithMedia(m_standin);
        QVERIFY2(started.isEmpty(), qPrintable(started));
        m_scenarios = m_standin.control("GET", QStringLiteral("scenarios")).object();
        // A failure here stops the whole run. Without this check an empty answer would let each
        // scenario read as anime 0, and the tests would fail later with misleading messages.
        QVERIFY(!m_scenarios.isEmpty());
    }

    void init()
    {
        m_standin.reset();
        m_app = std::make_unique<vokarin::test::AppHarness>(m_standin.base(),
                                                            QStringLiteral("vokarin-test-player"));
        const QString error = vokarin::test::openSignedIn(*m_app, m_standin);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Taken only after openSignedIn() has reported no error, so tests begin with a signed-in
        // client and a window to send events to.
        m_window = m_app->window();
    }

    void cleanup()
    {
        // The borrowed pointer is cleared before the harness that owns the window is destroyed.
        m_window = nullptr;
        m_app.reset();
    }

    void episodeRowPlaysTheEpisode()
    {
        const QJsonObject example = scenario("uploads1080");
        openAnimePage(example[QStringLiteral("anime")].toDouble());
        // Clicks whichever row find() meets first; the check on the episode number below
        // establishes that it is episode 1.
        click(find(QStringLiteral("episodeRow")));
        QTRY_VERIFY_WITH_TIMEOUT(page(), 5000);
        waitPlaying(1.5);
        // The highest quality is the default; the video runs.
        QCOMPARE(store().currentQuality()[QStringLiteral("quality")].toInt(), 1080);
        QCOMPARE(store().currentEpisode()[kNumber].toInt(), 1);
        // A position that advances does not prove that the picture does. Two grabs with more than
        // 1.5 s of playback between them have to differ as well.
        const QImage before = videoFrame();
        const double at = position();
        QTRY_VERIFY_WITH_TIMEOUT(position() > at + 1.5, 10000);
        QVERIFY(videoFrame() != before);
        // An empty message means that no error notice is left standing while the video plays.
        QTRY_COMPARE_WITH_TIMEOUT(store().playerMessage().toString(), QString(), 5000);
        QVERIFY(!vokarin::test::saveArtifact(m_window, QStringLiteral("player-playing")).isEmpty());
    }

    void watchButtonResumesTheSave()
    {
        const double anime = scenario("showcase")[QStringLiteral("anime")].toDouble();
        // The save is posted straight to the API with a token of its own, before the anime page
        // opens, so the client has to learn of it from the server.
        const auto [access, refresh] = m_standin.loginDemo();
        const QJsonObject save{{QStringLiteral("anime_id"), anime},
                               {kNumber, 2},
                               {QStringLiteral("time"), 17},
                               {QStringLiteral("duration"), 40}};
        QCOMPARE(m_standin.postJson(QStringLiteral("/api/episodes/saves/save"), save, access).status, 201);

        openAnimePage(anime);
        QQuickItem *watch = find(QStringLiteral("watchButton"));
        // The button starts with another text and changes once the save is known, hence the wait:
        // "2 эп." names the saved episode.
        QTRY_VERIFY_WITH_TIMEOUT(watch->property("text").toString().startsWith(QStringLiteral("2 эп.")),
                                 10000);
        click(watch);
        QTRY_VERIFY_WITH_TIMEOUT(page(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(store().currentEpisode()[kNumber].toInt(), 2, 10000);
        // The save is at 17 s. The upper bound of 25 leaves 8 s for playback to run on between the
        // seek and the check that sees it.
        QTRY_VERIFY_WITH_TIMEOUT(position() >= 17 && position() < 25, 30000);

        // Another translation of the same episode resumes at the save again.
        const QString before = store().currentTranslation()[kTitle].toString();
        QJsonValue other;
        // There is no break, so the last translation with a different title is taken. With a
        // single translation `other` stays null and the check after the loop fails.
        for (const QJsonValue &item : store().currentEpisode()[kTranslations].toArray())
            if (item[kTranslation][kTitle].toString() != before)
                other = item[kTranslation];
        QVERIFY(other.isObject());
        // Set directly on the controller's selection, without the menu. It takes the inner
        // "translation" record, not the list item that wraps it.
        qobject_cast<vokarin::PlayerController *>(controller())->selection()->setTranslation(other);
        // The drop below 5 has to be seen first. The old stream is already past 17 s, so the next
        // wait could otherwise be met by the old position before the new translation has loaded.
        QTRY_VERIFY_WITH_TIMEOUT(position() < 5, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(position() >= 17 && position() < 25, 30000);

        // The next episode starts from its beginning.
        QQuickItem *next = find(QStringLiteral("nextEpisodeButton"));
        QVERIFY(next);
        QCOMPARE(next->property("label").toString(), QStringLiteral("3 серия"));
        click(next);
        QTRY_COMPARE_WITH_TIMEOUT(store().currentEpisode()[kNumber].toInt(), 3, 5000);
        // First the position falls from the old episode's, then it has to pass 0.5, which shows
        // that the new one really runs and was not merely reset.
        QTRY_VERIFY_WITH_TIMEOUT(position() < 5, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(position() > 0.5, 30000);
        // Gives a late seek time to arrive: a jump to the saved 17 s would break the bound of 10,
        // while ordinary playback stays well under it.
        QTest::qWait(1000);
        QVERIFY(position() < 10);
    }

    void lastEpisodeOfATranslation()
    {
        // An anime whose last translation stops one episode short of the end.
        double anime = 0;
        // These three are filled together once a match is found; `anime` at 0 means none yet,
        // which is unambiguous because the ids tried start at 4000.
        int number = 0;
        QString title;
        for (int k = 0; k < 150 && !anime; ++k) {
            const double id = 4000 + 7 * k;
            const QJsonArray episodes = episodesOf(id);
            // The bound i + 1 keeps a following episode in reach, so lists with no episode or just
            // one are passed over.
            for (int i = 0; i + 1 < episodes.size() && !anime; ++i) {
                for (const QJsonValue &item : episodes[i][kTranslations].toArray()) {
                    const QString candidate = item[kTranslation][kTitle].toString();
                    // A match is a title that episode i has and episode i + 1 lacks. The anime
                    // goes on, but this translation does not.
                    if (playertest::translationTitled(episodes[i + 1], candidate).isEmpty()) {
                        anime = id;
                        number = episodes[i][kNumber].toInt();
                        title = candidate;
                        // Leaves the innermost loop only; the two outer loops end through their
                        // !anime conditions.
                        break;
                    }
                }
            }
        }
        QVERIFY2(anime, "the stand-in has no translation that stops early");
        openPlayer(anime, number, title);
        QQuickItem *next = find(QStringLiteral("nextEpisodeButton"));
        // The label speaks of the translation: the anime does have a further episode, yet the
        // button must call this one the last.
        QTRY_COMPARE_WITH_TIMEOUT(next->property("label").toString(), QStringLiteral("Эта серия - последняя"),
                                  5000);
        click(next);
        // Gives a wrongly started change of episode time to reach the store before the number is
        // compared.
        QTest::qWait(200);
        QCOMPARE(store().currentEpisode()[kNumber].toInt(), number);
    }

    void hotkeys()
    {
        const QJsonObject example = scenario("uploads1080");
        openPlayer(example[QStringLiteral("anime")].toDouble(), 1,
                   example[QStringLiteral("translation")].toString());
        // Pausing and seeking below need a loaded stream, so the keys are sent only after playback
        // has begun.
        waitPlaying();
        // A plain pointer is enough here because the test never leaves the page that the engine
        // belongs to.
        QObject *e = engine();

        release(Qt::Key_Space, QStringLiteral(" "));
        // Space toggles, so the first change has to be seen before the second key is sent;
        // otherwise the two could not be told apart.
        QTRY_VERIFY_WITH_TIMEOUT(e->property("paused").toBool(), 5000);
        release(Qt::Key_Space, QStringLiteral(" "));
        QTRY_VERIFY_WITH_TIMEOUT(!e->property("paused").toBool(), 5000);

        // 5 s from either end: the arrows stop at the ends.
        QMetaObject::invokeMethod(controller(), "seekTo", Q_ARG(QJsonValue, 5));
        // Waits for the seek to arrive, so that the arrow starts from a known place between 5 and
        // 7 s.
        QTRY_VERIFY_WITH_TIMEOUT(position() >= 5 && position() < 7, 10000);
        release(Qt::Key_Left);
        // Compared without a wait: the property has to carry the target of the step straight after
        // the key. The step would go below zero and is cut to exactly 0.
        QCOMPARE(shownPosition(), 0.0);
        QTRY_VERIFY_WITH_TIMEOUT(position() < 2, 10000);
        const double duration = e->property("duration").toDouble();
        // Guards the seek that follows. An unknown duration (0 or NaN) fails here, and a longer
        // one keeps the two ends well apart.
        QVERIFY(duration > 30);
        QMetaObject::invokeMethod(controller(), "seekTo", Q_ARG(QJsonValue, duration - 5));
        QTRY_VERIFY_WITH_TIMEOUT(position() >= duration - 6, 10000);
        release(Qt::Key_Right);
        // The end, to the whole second that does not pass it.
        const double end = e->property("duration").toDouble();
        // An end of 40.3 rounds to 40, which is expected as it stands. An end of 39.6 would also
        // round to 40, past the end, so 39.6 itself is expected.
        QCOMPARE(shownPosition(), std::min(std::floor(end + 0.5), end));

        // Volume: the stored value moves by 5 within 0..100; "m" mutes.
        QSettings &preferences = m_app->host.preferences;
        // Written behind the player's back: the step must start from the stored setting, not from
        // the engine's current volume. 98 and 5 make 103, cut to 100; further down, 3 less 5 is
        // cut to 0.
        preferences.setValue(QStringLiteral("volume"), QStringLiteral("98"));
        release(Qt::Key_Up);
        QCOMPARE(e->property("volume").toDouble(), 100.0);
        QCOMPARE(preferences.value(QStringLiteral("volume")).toString(), QStringLiteral("100"));
        preferences.setValue(QStringLiteral("volume"), QStringLiteral("3"));
        release(Qt::Key_Down);
        QCOMPARE(e->property("volume").toDouble(), 0.0);
        preferences.setValue(QStringLiteral("volume"), QStringLiteral("60"));
        // Muting is not a separate flag here: it sets the engine to 0 and also overwrites the
        // stored 60 with "0".
        release(Qt::Key_M, QStringLiteral("m"));
        QCOMPARE(e->property("volume").toDouble(), 0.0);
        QCOMPARE(preferences.value(QStringLiteral("volume")).toString(), QStringLiteral("0"));

        // Full screen: "F" with Caps Lock, Escape, the Russian "а", the button.
        auto &bridge = m_app->host.bridge;
        // Earlier calls are dropped so that the list and the count below cover only what these
        // keys cause.
        bridge.calls.clear();
        release(Qt::Key_F, QStringLiteral("F"));
        QVERIFY(store().fullscreen());
        // The order is part of the check: the window is unmaximized first and made full screen
        // after that.
        QCOMPARE(bridge.calls, QStringList({QStringLiteral("unmaximize"), QStringLiteral("fullscreen:1")}));
        // Either outcome will do, an item that has been removed or one that is merely hidden; QML
        // follows the store a little later, hence the wait.
        QTRY_VERIFY(!find(QStringLiteral("titleBar")) || !find(QStringLiteral("titleBar"))->isVisible());
        release(Qt::Key_Escape);
        QVERIFY(!store().fullscreen());
        release(Qt::Key_Escape); // nothing more to leave
        // Two calls from entering and one from leaving make 3; the second Escape must not have
        // added a fourth.
        QCOMPARE(bridge.calls.size(), 3);
        release(Qt::Key(0x0410), // "А", the key of "а" on a Russian layout
                QStringLiteral("а"));
        QVERIFY(store().fullscreen());
        // Moving the pointer brings the controls up, so the button is there to be clicked even if
        // they had begun to fade.
        QTest::mouseMove(m_window, QPoint(m_window->width() / 2, m_window->height() / 2));
        click(find(QStringLiteral("fullscreenButton")));
        QVERIFY(!store().fullscreen());

        // A key outside the table changes nothing.
        release(Qt::Key_Q, QStringLiteral("q"));
        QVERIFY(!store().fullscreen());
    }

    void controlsFadeWhilePlayingAndStayWhilePaused()
    {
        const QJsonObject example = scenario("uploads1080");
        openPlayer(example[QStringLiteral("anime")].toDouble(), 1,
                   example[QStringLiteral("translation")].toString());
        waitPlaying();
        QObject *c = controller();
        QTest::mouseMove(m_window, QPoint(m_window->width() / 2, m_window->height() / 2));
        QTRY_COMPARE_WITH_TIMEOUT(c->property("controlsOpacity").toDouble(), 1.0, 1000);
        // Full for 2.25 s after the last movement, then gone over 0.25 s.
        QTRY_COMPARE_WITH_TIMEOUT(c->property("controlsOpacity").toDouble(), 0.0, 4000);
        // The pointer hides together with the controls, and comes back with them below.
        QVERIFY(c->property("pointerHidden").toBool());

        // A handled key brings them back at once; paused they stay.
        release(Qt::Key_Space, QStringLiteral(" "));
        // No wait: the key event is delivered synchronously, so the handler itself has to restore
        // full opacity.
        QCOMPARE(c->property("controlsOpacity").toDouble(), 1.0);
        QTRY_VERIFY_WITH_TIMEOUT(engine()->property("paused").toBool(), 5000);
        // Longer than the 2.25 s of rest plus 0.25 s of fading, so a countdown still running while
        // paused would have hidden the controls by now.
        QTest::qWait(3000);
        QCOMPARE(c->property("controlsOpacity").toDouble(), 1.0);
        QVERIFY(!c->property("pointerHidden").toBool());
        QQuickItem *timeline = find(QStringLiteral("timeline"));
        // The timeline's label shows only in answer to the pointer, which is therefore placed over
        // the timeline.
        QTest::mouseMove(m_window, vokarin::test::centreOf(timeline));
        QTRY_VERIFY(find(QStringLiteral("timelineLabel"))->isVisible());
        QVERIFY(!vokarin::test::saveArtifact(m_window, QStringLiteral("player-paused")).isEmpty());
    }

    void homeButtonLeavesAndTheStoreKeepsTheEpisode()
    {
        const QJsonObject example = scenario("uploads1080");
        openPlayer(example[QStringLiteral("anime")].toDouble(), 1,
                   example[QStringLiteral("translation")].toString());
        waitPlaying();
        // A QPointer turns null when its object is destroyed, so the test can watch the page and
        // its engine go without touching freed memory.
        QPointer<QQuickItem> player = page();
        QPointer<QObject> playing = engine();
        // Copied before leaving, to compare with what the store holds once the player is
        // destroyed.
        const QJsonValue episode = store().currentEpisode();
        const QJsonValue quality = store().currentQuality();
        click(find(QStringLiteral("titleButton_home")));
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("homePage")), 5000);
        // The screen, its engine and its video are gone; what it chose stays.
        QTRY_VERIFY(player.isNull() && playing.isNull());
        QCOMPARE(store().currentEpisode(), episode);
        QCOMPARE(store().currentQuality(), quality);
        QVERIFY(store().currentQualities().toArray().size() > 0);
        QVERIFY(find(QStringLiteral("sideNavLoader"))->property("active").toBool());
    }

    void failingSourceShowsTheMessageOnce()
    {
        const QJsonObject example = scenario("brokenMissing");
        QStringList messages;
        // Connected before the player opens so that no early message is missed. Every change is
        // recorded, including a change back to an empty text.
        connect(&store(), &vokarin::Store::playerMessageChanged, this,
                [&] { messages << store().playerMessage().toString(); });
        openPlayer(example[QStringLiteral("anime")].toDouble(), 1,
                   example[QStringLiteral("translation")].toString());
        QTRY_VERIFY_WITH_TIMEOUT(messages.contains(QStringLiteral("Произошла ошибка сети.")), 30000);
        QQuickItem *box = find(QStringLiteral("playerMessage"));
        QVERIFY(box && box->property("shown").toBool());
        QTest::qWait(600); // the box has slid in
        QVERIFY(!vokarin::test::saveArtifact(m_window, QStringLiteral("player-message")).isEmpty());
        // Counted after the wait above, so a second notice raised in that time would be caught
        // too.
        QCOMPARE(messages.count(QStringLiteral("Произошла ошибка сети.")), 1);
        // The lambda writes to a list local to this test, while `this` lives on through the other
        // tests, so the connection is cut before the list goes out of scope.
        store().disconnect(this);
    }

    void nextEpisodeAtTheEnd_data()
    {
        QTest::addColumn<bool>("byKeyboard");
        QTest::newRow("mouse") << false;
        QTest::newRow("keyboard") << true;
    }

    // In the client's own 1024 x 650 window the stream plays at 720 lines,
    // the first variant as sharp as the picture. Clicked near its end, the
    // episode plays out and stays on its last picture with the controls
    // shown; the next episode is offered there, taken by a click or Enter.
    void nextEpisodeAtTheEnd()
    {
        QFETCH(bool, byKeyboard);
        // A precondition for the rest: the choice of the 720 rendition depends on the size of the
        // picture.
        QCOMPARE(m_window->size(), QSize(1024, 650));
        const double anime = scenario("showcase")[QStringLiteral("anime")].toDouble();
        openPlayer(anime, 1, QStringLiteral("AniDUB"));
        waitPlaying();
        // The rendition is the folder that holds the playlist: the part before the last in a path
        // ending "/720/index.m3u8" is "720". Repeated requests collapse to one entry, so the
        // comparison fails if another quality was asked for at any time, even briefly.
        QStringList renditions;
        for (const QJsonValue &entry : m_standin.log(QStringLiteral("/video/")))
            if (entry[QStringLiteral("path")].toString().endsWith(QLatin1String("/index.m3u8")))
                renditions << entry[QStringLiteral("path")].toString().section(QLatin1Char('/'), -2, -2);
        renditions.removeDuplicates();
        QCOMPARE(renditions, QStringList{QStringLiteral("720")});

        QQuickItem *timeline = find(QStringLiteral("timeline"));
        // The movement wakes the controls before the click, since a faded timeline may not take
        // it.
        QTest::mouseMove(m_window, vokarin::test::centreOf(timeline));
        // 96 percent of the way along: in an episode of 40 s this is 38.4 s, which leaves under
        // two seconds to play out.
        const QPointF nearTheEnd =
            timeline->mapToScene(QPointF(timeline->width() * 0.96, timeline->height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, nearTheEnd.toPoint());

        QQuickItem *offer = find(QStringLiteral("nextEpisodeOffer"));
        // The offer exists all the time and is only hidden, so the item is required at once and
        // just its visibility is awaited.
        QVERIFY(offer);
        QTRY_VERIFY_WITH_TIMEOUT(offer->isVisible(), 30000);
        QObject *c = controller();
        QCOMPARE(c->property("controlsOpacity").toDouble(), 1.0);
        // The end has to look like a pause and not like loading, with the timeline filled to
        // exactly 1.
        QVERIFY(c->property("paused").toBool());
        QVERIFY(!c->property("loading").toBool());
        QCOMPARE(c->property("playedFraction").toDouble(), 1.0);
        if (!byKeyboard) {
            QTest::qWait(1500); // the countdown has run a while
            QVERIFY(!vokarin::test::saveArtifact(m_window, QStringLiteral("player-next")).isEmpty());
            click(offer);
        } else {
            // The hotkey table gives Enter no action, so it is the offer on screen that has to
            // take this key.
            release(Qt::Key_Return);
        }
        QTRY_COMPARE_WITH_TIMEOUT(store().currentEpisode()[kNumber].toInt(), 2, 2000);
        QTRY_VERIFY_WITH_TIMEOUT(!offer->isVisible(), 2000);
        // The lower bound shows that the new episode runs; the upper one rules out the old
        // position near the end.
        QTRY_VERIFY_WITH_TIMEOUT(position() > 0.5 && position() < 5, 30000);
    }

    // The picture-in-picture window answers Space (play or pause) and Escape
    // (back into the main window).
    void pictureInPictureKeys()
    {
        const double anime = scenario("showcase")[QStringLiteral("anime")].toDouble();
        openPlayer(anime, 1, QStringLiteral("AniDUB"));
        waitPlaying();
        click(find(QStringLiteral("pipButton")));
        // Looked up among the page's child objects and not with find(), which walks only the
        // visual items of the main window.
        QObject *pip = page()->findChild<QObject *>(QStringLiteral("pip"));
        QVERIFY(pip);
        QTRY_VERIFY(pip->property("active").toBool());
        auto *small = qobject_cast<QQuickWindow *>(pip->property("window").value<QObject *>());
        QVERIFY(small);
        // Exposure and activation are up to the window system and arrive later, so each is awaited
        // before keys are sent to the small window.
        QTRY_VERIFY(small->isExposed());
        small->requestActivate();
        QTRY_VERIFY(small->isActive());

        // A full press and release sent to the small window itself, unlike release(), which
        // addresses the main one.
        QTest::keyClick(small, Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(engine()->property("paused").toBool(), 5000);
        QTest::keyClick(small, Qt::Key_Escape);
        QTRY_VERIFY(!pip->property("active").toBool());
        QVERIFY(!small->isVisible());
    }
};

// Provides main() with an application object and runs the private slots. The moc file is included
// below because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestPlayerPage)
#include "tst_playerpage.moc"
