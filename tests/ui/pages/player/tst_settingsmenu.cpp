// The player's settings menu in the real client under Xvfb, against the
// stand-in and its generated media, driven by pointer and key events: every
// page and the way back, a speed, a quality, the episode and translation
// panels with their upload marks (also when the upload list fails or is
// long), the keyboard, and the ways the menu closes.

#include "framesdrawn.h"
#include "playerfixture.h"
#include "services/api/apiclient.h"
#include "signedinclient.h"
#include "standinprocess.h"
#include "ui/pages/player/playercontroller.h"
#include "ui/pages/player/playermenu.h"
#include "ui/playback/libmpv.h"
#include "ui/playback/mpvplayer.h"
#include "ui/store/page.h"
#include "ui/theme/fonts.h"
#include "uidriver.h"
#include "vokarin/config.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <clocale>
#include <memory>

#include "app/qmlmodules.h"

using standintest::Standin;
using vokarin::PlayerController;
using vokarin::PlayerMenu;
using vokarin::test::findItem;

namespace {
const QString kId = QStringLiteral("id");
const QString kNumber = QStringLiteral("number");
const QString kTitle = QStringLiteral("title");
const QString kTranslations = QStringLiteral("translations");
const QString kTranslation = QStringLiteral("translation");
const QString kUploadList = QStringLiteral("/api/kodik/vokarin/list/");

// Every item under `root` that shows and is named `name`.
void collect(QQuickItem *root, const QString &name, QList<QQuickItem *> &found)
{
    if (!root || !root->isVisible())
        return;
    if (root->objectName() == name)
        found << root;
    for (QQuickItem *child : root->childItems())
        collect(child, name, found);
}
} // namespace

class TestSettingsMenu : public QObject {
    Q_OBJECT

    Standin m_standin;
    QJsonObject m_scenarios;
    std::unique_ptr<vokarin::test::AppHarness> m_app;
    QQuickWindow *m_window = nullptr;

    vokarin::AppServices &services() { return m_app->services(); }
    vokarin::Store &store() { return services().store; }
    QQuickItem *find(const QString &name) const { return findItem(m_window->contentItem(), name); }
    QQuickItem *page() const { return find(QStringLiteral("playerPage")); }
    PlayerController *controller() const
    {
        return page() ? qobject_cast<PlayerController *>(page()->property("controller").value<QObject *>())
                      : nullptr;
    }
    PlayerMenu *menu() const { return controller() ? controller()->menu() : nullptr; }
    QString state() const { return controller()->settingsMenuState(); }
    double position() const { return controller()->engine()->property("position").toDouble(); }
    QQuickItem *box() const { return find(QStringLiteral("menuBox")); }
    QQuickItem *list() const { return find(QStringLiteral("menuList")); }
    double anime(const char *scenario) const
    {
        return m_scenarios.value(QLatin1String(scenario)).toObject().value(QLatin1String("anime")).toDouble();
    }

    // What the open page lists, read from its entries.
    QVariant role(int row, const char *name) const
    {
        QAbstractItemModel *model = menu()->entries();
        const int r = model->roleNames().key(name, -1);
        return model->data(model->index(row, 0), r);
    }
    int rows() const { return menu()->entries()->rowCount(); }
    QStringList column(const char *name) const
    {
        QStringList values;
        for (int i = 0; i < rows(); ++i)
            values << role(i, name).toString();
        return values;
    }
    int rowOf(const QString &label) const { return int(column("label").indexOf(label)); }
    QStringList marksOf(int row) const
    {
        QStringList marks;
        for (const QVariant &mark : role(row, "marks").toList())
            marks << mark.toMap().value(QStringLiteral("text")).toString();
        return marks;
    }
    QStringList markedLabels() const
    {
        QStringList marked;
        for (int i = 0; i < rows(); ++i)
            if (role(i, "marked").toBool())
                marked << role(i, "label").toString();
        return marked;
    }

    // The drawn entry labelled `label`, scrolled into view first.
    QQuickItem *entry(const QString &label)
    {
        const int row = rowOf(label);
        if (row < 0)
            return nullptr;
        QMetaObject::invokeMethod(list(), "positionViewAtIndex", Q_ARG(int, row),
                                  Q_ARG(int, 4 /* Contain */));
        QList<QQuickItem *> drawn;
        for (const char *name : {"menuEntry", "episodeEntry", "translationEntry"})
            collect(list(), QString::fromLatin1(name), drawn);
        for (QQuickItem *item : drawn)
            if (item->property("label").toString() == label && item->property("index").toInt() == row)
                return item;
        return nullptr;
    }

    // A user sees only drawn frames: the click waits for the next one.
    void click(QQuickItem *target)
    {
        QVERIFY(target);
        clickAt(vokarin::test::centreOf(target));
    }
    void clickAt(QPoint point)
    {
        // The pointer moves there first, as a user's does: the movement
        // brings faded controls (and the menu with them) back.
        QTest::mouseMove(m_window, point);
        vokarin::test::FramesDrawn drawn(m_window);
        m_window->update();
        (void)drawn.wait(2000);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, point);
    }
    void clickEntry(const QString &label)
    {
        QQuickItem *item = nullptr;
        QTRY_VERIFY2_WITH_TIMEOUT((item = entry(label)), qPrintable(label), 5000);
        click(item);
    }
    // One notch of the wheel over `target` as the window system sends it,
    // spontaneous and stamped with the time: Qt Quick scrolls only for
    // those, and before 6.7 reads the speed from the times. The list comes
    // to rest before the next notch: since 6.7 a notch moves a fixed
    // distance from where the list stands, so notches with no frame between
    // them add up to one.
    void turnWheelDown(QQuickItem *target)
    {
        const QPoint over = vokarin::test::centreOf(target);
        QWheelEvent wheel(over, m_window->mapToGlobal(over), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        wheel.setTimestamp(ulong(m_clock.elapsed()));
        QCoreApplication::sendEvent(m_window, &wheel);
        QTRY_VERIFY_WITH_TIMEOUT(!target->property("moving").toBool(), 20000);
    }
    void release(Qt::Key key, const QString &text = {})
    {
        QTest::sendKeyEvent(QTest::Release, m_window, key, text, Qt::NoModifier);
    }

    // The box has its page's size and has faded in. Animations advance by
    // drawn frames, which a machine busy with video draws slowly.
    void waitSettled(QSizeF size)
    {
        QTRY_COMPARE_WITH_TIMEOUT(box()->size(), size, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(box()->property("appear").toDouble(), 1.0, 60000);
    }

    // The panel's upload list has been answered.
    void openPanel(const char *button)
    {
        QSignalSpy answered(menu(), &PlayerMenu::uploadsChanged);
        click(find(QString::fromLatin1(button)));
        QVERIFY(answered.wait(10000));
        waitSettled(QSizeF(380, 350));
    }

    QJsonArray episodesOf(double anime) { return playertest::episodesOf(m_standin, anime); }

    // Opens the player on one episode in one translation, with `episodes` as
    // the anime's list (the stand-in's own when empty).
    void openPlayer(double anime, int number, const QString &translation, QJsonArray episodes = {})
    {
        const QString error =
            playertest::openPlayer(m_standin, store(), anime, number, translation, episodes);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(page(), 5000);
    }
    void openShowcase() { openPlayer(anime("showcase"), 1, QStringLiteral("AniDUB")); }

    void waitPlaying(double beyond = 1) { QTRY_VERIFY_WITH_TIMEOUT(position() > beyond, 30000); }

    // Log entries of the stand-in after `seq` whose path contains `part`.
    int logged(qint64 since, const QString &part)
    {
        int count = 0;
        for (const QJsonValue &e : m_standin.log(part))
            if (e[QLatin1String("seq")].toInteger() > since)
                ++count;
        return count;
    }
    qint64 lastSeq()
    {
        const QJsonArray all = m_standin.log();
        return all.isEmpty() ? 0 : all.last()[QLatin1String("seq")].toInteger();
    }

    static double mpvSpeed(vokarin::MpvPlayer *player)
    {
        double speed = -1;
        vokarin::LibMpv::get().get_property(player->handle().get(), "speed", MPV_FORMAT_DOUBLE, &speed);
        return speed;
    }

    // A pointer movement beside the menu: the controls and the menu show
    // (for 2.25 s while the video plays).
    void wakeControls()
    {
        QTRY_COMPARE_WITH_TIMEOUT(box()->property("appear").toDouble(), 1.0, 60000);
        m_wake = !m_wake;
        QTest::mouseMove(m_window, QPoint(m_window->width() - 40 - (m_wake ? 1 : 0), 60));
        QTRY_COMPARE_WITH_TIMEOUT(box()->opacity(), 1.0, 2000);
    }
    bool m_wake = false;
    QElapsedTimer m_clock;

    // Waits for the marks of a panel to finish popping in, for screenshots.
    void waitMarksDrawn()
    {
        QList<QQuickItem *> marks;
        collect(list(), QStringLiteral("uploadMark"), marks);
        QVERIFY(!marks.isEmpty());
        for (QQuickItem *mark : marks)
            QTRY_COMPARE_WITH_TIMEOUT(mark->scale(), 1.0, 20000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        std::setlocale(LC_NUMERIC, "C");
        m_clock.start();
        vokarin::Fonts::load(); // as the client does, so the screenshots show its fonts
        const QString started = playertest::startWithMedia(m_standin);
        QVERIFY2(started.isEmpty(), qPrintable(started));
        m_scenarios = m_standin.control("GET", QStringLiteral("scenarios")).object();
        QVERIFY(!m_scenarios.isEmpty());
    }

    void init()
    {
        m_standin.reset();
        m_app = std::make_unique<vokarin::test::AppHarness>(m_standin.base(),
                                                            QStringLiteral("vokarin-test-settingsmenu"));
        const QString error = vokarin::test::openSignedIn(*m_app, m_standin);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_window = m_app->window();
    }

    void cleanup()
    {
        m_window = nullptr;
        m_app.reset();
    }

    void everyPageAndBack()
    {
        openShowcase();
        // The quality page lists what was resolved.
        QTRY_VERIFY_WITH_TIMEOUT(store().currentQualities().toArray().size() == 2, 30000);

        click(find(QStringLiteral("settingsButton")));
        QCOMPARE(state(), QStringLiteral("menu"));
        waitSettled(QSizeF(325, 166));
        QCOMPARE(column("label"), (QStringList{"Скорость воспроизведения", "Качество", "Остальное"}));
        QCOMPARE(column("glyph"), (QStringList{"slow_motion_video", "high_quality", "more_horiz"}));
        wakeControls();
        QVERIFY(!vokarin::test::saveArtifact(m_window, QStringLiteral("player-menu-main")).isEmpty());

        struct Step {
            QStringList path; // entries clicked from "menu"
            QString state;
            QSizeF size;
            QStringList labels;
            QStringList marked;
        };
        const QString back = QStringLiteral("Назад");
        const QList<Step> steps{
            {{"Скорость воспроизведения"},
             "speed",
             {200, 200},
             {back, "0.25", "0.5", "1", "1.25", "1.5", "2"},
             {"1"}},
            {{"Качество"}, "quality", {237, 200}, {back, "2160p", "1080p"}, {"2160p"}},
            {{"Остальное"}, "other", {365, 111}, {back, "Информация для разработчиков"}, {}},
            {{"Остальное", "Информация для разработчиков"}, "test", {325, 166}, {back}, {}},
        };
        for (const Step &step : steps) {
            for (const QString &label : step.path)
                clickEntry(label);
            QCOMPARE(state(), step.state);
            waitSettled(step.size);
            QCOMPARE(column("label"), step.labels);
            QCOMPARE(markedLabels(), step.marked);
            QCOMPARE(role(0, "glyph").toString(), QStringLiteral("arrow_back"));
            if (step.state == QLatin1String("quality")) {
                // Each source with its tags as chips.
                QCOMPARE(role(1, "tags").toStringList().first(),
                         QStringLiteral("Загрузил: ") + store().currentQuality()["uploader"].toString());
                wakeControls();
                QVERIFY(
                    !vokarin::test::saveArtifact(m_window, QStringLiteral("player-menu-quality")).isEmpty());
            }
            if (step.state == QLatin1String("other"))
                QCOMPARE(role(1, "glyph").toString(), QStringLiteral("deployed_code_account"));
            clickEntry(back);
            QCOMPARE(state(), QStringLiteral("menu"));
            waitSettled(QSizeF(325, 166));
        }

        // The settings button closes it again.
        click(find(QStringLiteral("settingsButton")));
        QCOMPARE(state(), QString());
        QTRY_VERIFY(!vokarin::test::shown(box()));
    }

    void speedSetsTheRateAndCloses()
    {
        openShowcase();
        waitPlaying();
        click(find(QStringLiteral("settingsButton")));
        clickEntry(QStringLiteral("Скорость воспроизведения"));
        waitSettled(QSizeF(200, 200));
        clickEntry(QStringLiteral("1.5"));
        QCOMPARE(state(), QString());
        QCOMPARE(controller()->speed(), 1.5);
        auto *player = controller()->engine()->player();
        QVERIFY(player);
        QTRY_COMPARE_WITH_TIMEOUT(mpvSpeed(player), 1.5, 5000);

        // Opened again, the speed page marks the new speed.
        click(find(QStringLiteral("settingsButton")));
        clickEntry(QStringLiteral("Скорость воспроизведения"));
        QCOMPARE(markedLabels(), QStringList{"1.5"});
    }

    void qualityStartsTheChosenSourceAnew()
    {
        openShowcase();
        waitPlaying(4);
        const QJsonValue before = store().currentQuality();
        QCOMPARE(before["quality"].toInt(), 2160);
        const qint64 since = lastSeq();

        click(find(QStringLiteral("settingsButton")));
        clickEntry(QStringLiteral("Качество"));
        waitSettled(QSizeF(237, 200));
        clickEntry(QStringLiteral("1080p"));
        QCOMPARE(state(), QString());
        const QJsonValue chosen = store().currentQuality();
        QCOMPARE(chosen["quality"].toInt(), 1080);
        QVERIFY(chosen["src"] != before["src"]);
        // The new rendition is asked for and starts from its beginning.
        const QString path = QUrl(chosen["src"].toString()).path();
        QVERIFY2(path.endsWith(QStringLiteral("/1080/index.m3u8")), qPrintable(path));
        QTRY_VERIFY_WITH_TIMEOUT(logged(since, path) > 0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(position() < 3, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            logged(since, path.chopped(QStringLiteral("index.m3u8").size()) + "seg_") > 0, 10000);
        waitPlaying(0.5);
    }

    void episodePanel()
    {
        const double id = anime("showcase");
        openShowcase();
        waitPlaying();
        const qint64 since = lastSeq();
        openPanel("episodesButton");
        QCOMPARE(state(), QStringLiteral("episodes"));
        // Asked of the API once, for this anime.
        QCOMPARE(logged(since, kUploadList + QString::number(id)), 1);

        const QJsonArray episodes = store().currentEpisodes().toArray();
        QCOMPARE(rows(), episodes.size());
        QCOMPARE(role(0, "label").toString(), QStringLiteral("1 эпизод"));
        QCOMPARE(role(0, "place").toInt(), 1);
        QCOMPARE(role(0, "detail").toString(), QStringLiteral("%1 сезон").arg(episodes[0]["season"].toInt()));
        QCOMPARE(role(0, "picture").toString(), episodes[0]["picture"].toString());
        // AniDUB has uploads of 1080 and 2160 on this anime.
        QCOMPARE(marksOf(0), (QStringList{"4K", "1080p"}));
        QCOMPARE(markedLabels(), QStringList{"1 эпизод"});
        waitMarksDrawn();
        wakeControls();
        QVERIFY(!vokarin::test::saveArtifact(m_window, QStringLiteral("player-menu-episodes")).isEmpty());

        // The open menu fades out with the controls while the video plays,
        // and comes back with them.
        QTRY_COMPARE_WITH_TIMEOUT(box()->opacity(), 0.0, 10000);
        QCOMPARE(state(), QStringLiteral("episodes"));
        wakeControls();

        // Another episode: the panel stays, "Выбрано" moves, the video changes.
        const QString translation = store().currentTranslation()[kTitle].toString();
        clickEntry(QStringLiteral("2 эпизод"));
        QCOMPARE(state(), QStringLiteral("episodes"));
        QCOMPARE(store().currentEpisode()[kNumber].toInt(), 2);
        QCOMPARE(store().currentTranslation()[kTitle].toString(), translation);
        QCOMPARE(markedLabels(), QStringList{"2 эпизод"});
        QList<QQuickItem *> chosen;
        collect(list(), QStringLiteral("chosenLabel"), chosen);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first()->parentItem()->property("label").toString(), QStringLiteral("2 эпизод"));
        QTRY_VERIFY_WITH_TIMEOUT(logged(since, QStringLiteral("/video/%1/2/").arg(id)) > 0, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(store().currentQuality()["episode"].toInt() == 2, 15000);

        // Another anime while the panel is open: its list is asked for, and
        // these episodes, of the first anime, lose their marks.
        const double other = anime("uploads1080");
        const qint64 beforeOther = lastSeq();
        QSignalSpy answered(menu(), &PlayerMenu::uploadsChanged);
        store().setCurrentAnime(
            m_standin.get(QStringLiteral("/api/anime/ids?ids=%1").arg(other)).array().first());
        QTRY_COMPARE_WITH_TIMEOUT(logged(beforeOther, kUploadList + QString::number(other)), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!answered.isEmpty() && !menu()->uploads().isEmpty(), 10000);
        QCOMPARE(state(), QStringLiteral("episodes"));
        QCOMPARE(marksOf(0), QStringList());

        // The settings button closes the panel.
        click(find(QStringLiteral("settingsButton")));
        QCOMPARE(state(), QString());
    }

    void translationPanel()
    {
        const double id = anime("showcase");
        openShowcase();
        waitPlaying();
        const qint64 since = lastSeq();
        openPanel("translationsButton");
        QCOMPARE(state(), QStringLiteral("translations"));
        QCOMPARE(logged(since, kUploadList + QString::number(id)), 1);

        const QStringList labels = column("label");
        QCOMPARE(labels.size(), store().currentEpisode()[kTranslations].toArray().size());
        // Preferred titles first.
        const QStringList preferred{QString::fromUtf8(vokarin::config::secondarySourceName), "Studio Band",
                                    "ТО Дубляжная", "AniDUB"};
        bool others = false;
        for (const QString &label : labels) {
            others |= !preferred.contains(label);
            QVERIFY2(!others || !preferred.contains(label), qPrintable(labels.join(", ")));
        }
        // Marks of any episode: AniDUB has 2160 and 1080, Studio Band 1080,
        // the secondary source's team only 1440.
        QCOMPARE(marksOf(rowOf("AniDUB")), (QStringList{"4K", "1080p"}));
        QCOMPARE(marksOf(rowOf("Studio Band")), QStringList{"1080p"});
        QCOMPARE(marksOf(rowOf(preferred.first())), QStringList());
        for (const QJsonValue &item : store().currentEpisode()[kTranslations].toArray()) {
            const QJsonValue t = item[kTranslation];
            const bool subtitles = t["note"] == QJsonValue(QStringLiteral("subtitles"));
            QCOMPARE(role(rowOf(t[kTitle].toString()), "detail").toString(),
                     subtitles ? QStringLiteral("Субтитры") : QStringLiteral("Озвучка"));
        }
        QVERIFY(column("detail").contains(QStringLiteral("Субтитры")));
        QCOMPARE(markedLabels(), QStringList{"AniDUB"});
        waitMarksDrawn();
        wakeControls();
        QVERIFY(!vokarin::test::saveArtifact(m_window, QStringLiteral("player-menu-translations")).isEmpty());

        clickEntry(QStringLiteral("Studio Band"));
        QCOMPARE(state(), QStringLiteral("translations"));
        QCOMPARE(store().currentTranslation()[kTitle].toString(), QStringLiteral("Studio Band"));
        QCOMPARE(store().currentEpisode()[kNumber].toInt(), 1);
        QCOMPARE(markedLabels(), QStringList{"Studio Band"});
        // Studio Band's own upload plays.
        QTRY_VERIFY_WITH_TIMEOUT(store().currentQuality()["translation"].toString() == "Studio Band", 15000);
        const QString path = QUrl(store().currentQuality()["src"].toString()).path();
        QTRY_VERIFY_WITH_TIMEOUT(logged(since, path) > 0, 15000);

        // A click beside the menu closes it; the video does not pause.
        const bool paused = controller()->engine()->property("paused").toBool();
        clickAt(QPoint(m_window->width() * 3 / 4, m_window->height() / 3));
        QCOMPARE(state(), QString());
        QTest::qWait(300);
        QCOMPARE(controller()->engine()->property("paused").toBool(), paused);
    }

    // Whatever the upload list is, the panels list every entry; only the
    // marks go.
    void panelsWithoutMarks_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::newRow("failure") << QJsonObject{{"pathPrefix", kUploadList}, {"status", 500}};
        QTest::newRow("not a list") << QJsonObject{{"pathPrefix", kUploadList},
                                                   {"body", QJsonObject{{"AniDUB", 2160}}}};
        QTest::newRow("entries without the fields")
            << QJsonObject{{"pathPrefix", kUploadList},
                           {"body", QJsonArray{QJsonObject{}, QJsonObject{{"quality", 2160}},
                                               QJsonObject{{"translation", "AniDUB"}}, 1080, "4K"}}};
    }

    void panelsWithoutMarks()
    {
        QFETCH(QJsonObject, fault);
        QVERIFY(m_standin.control("POST", QStringLiteral("faults"), fault)["id"].isDouble());
        openShowcase();
        QTRY_VERIFY_WITH_TIMEOUT(store().currentQualities().toArray().size() > 0, 30000);
        for (const char *button : {"episodesButton", "translationsButton"}) {
            openPanel(button);
            const int expected = QString::fromLatin1(button) == QLatin1String("episodesButton")
                                     ? int(store().currentEpisodes().toArray().size())
                                     : int(store().currentEpisode()[kTranslations].toArray().size());
            QCOMPARE(rows(), expected);
            for (int i = 0; i < rows(); ++i)
                QVERIFY2(marksOf(i).isEmpty(), qPrintable(role(i, "label").toString()));
            QCOMPARE(markedLabels().size(), 1);
            click(find(QString::fromLatin1(button)));
            QCOMPARE(state(), QString());
        }
    }

    // 200 episodes, some without a picture or translations: the panel draws
    // only what shows, scrolls, and the last one can be chosen.
    void longEpisodeList()
    {
        const double id = anime("showcase");
        const QJsonArray real = episodesOf(id);
        QJsonArray episodes;
        for (int n = 1; n <= 200; ++n) {
            QJsonObject e = real[(n - 1) % real.size()].toObject();
            e[kNumber] = n;
            e[QStringLiteral("ID")] = 900000 + n;
            if (n % 7 == 0)
                e.remove(QStringLiteral("picture"));
            if (n % 11 == 0)
                e.remove(kTranslations);
            episodes.append(e);
        }
        openPlayer(id, 1, QStringLiteral("AniDUB"), episodes);
        QTRY_VERIFY_WITH_TIMEOUT(store().currentQualities().toArray().size() > 0, 30000);
        openPanel("episodesButton");
        QCOMPARE(rows(), 200);
        QCOMPARE(role(6, "picture").toString(), QString());
        QCOMPARE(role(199, "label").toString(), QStringLiteral("200 эпизод"));

        QList<QQuickItem *> drawn;
        collect(list(), QStringLiteral("episodeEntry"), drawn);
        QVERIFY2(drawn.size() < 30, qPrintable(QString::number(drawn.size())));

        // The wheel scrolls it, every notch further down.
        const double top = list()->property("contentY").toDouble();
        for (int i = 0; i < 5; ++i) {
            const double before = list()->property("contentY").toDouble();
            turnWheelDown(list());
            QVERIFY2(list()->property("contentY").toDouble() > before,
                     qPrintable(QStringLiteral("notch %1 at %2").arg(i).arg(before)));
        }
        QVERIFY2(list()->property("contentY").toDouble() > top + 100,
                 qPrintable(QString::number(list()->property("contentY").toDouble() - top)));

        clickEntry(QStringLiteral("200 эпизод"));
        QCOMPARE(store().currentEpisode()[kNumber].toInt(), 200);
        QCOMPARE(markedLabels(), QStringList{"200 эпизод"});
        QCOMPARE(state(), QStringLiteral("episodes"));
        collect(list(), QStringLiteral("episodeEntry"), drawn = {});
        QVERIFY2(drawn.size() < 30, qPrintable(QString::number(drawn.size())));
    }

    // The arrows move, Enter chooses, Backspace goes back, Escape closes the
    // menu before it leaves full screen; the other hotkeys stay the screen's.
    void keyboard()
    {
        openShowcase();
        waitPlaying();
        click(find(QStringLiteral("settingsButton")));
        QCOMPARE(menu()->highlighted(), -1);
        release(Qt::Key_Down);
        QCOMPARE(menu()->highlighted(), 0);
        const double volume = controller()->engine()->property("volume").toDouble();
        release(Qt::Key_Down);
        QCOMPARE(menu()->highlighted(), 1);
        // The arrows were the menu's, not the volume's.
        QCOMPARE(controller()->engine()->property("volume").toDouble(), volume);
        release(Qt::Key_Return);
        QCOMPARE(state(), QStringLiteral("quality"));
        QCOMPARE(menu()->highlighted(), -1);
        // The first arrow finds the current source.
        release(Qt::Key_Up);
        QCOMPARE(role(menu()->highlighted(), "label").toString(), QStringLiteral("2160p"));
        release(Qt::Key_Backspace);
        QCOMPARE(state(), QStringLiteral("menu"));

        // Space still plays and pauses.
        release(Qt::Key_Space, QStringLiteral(" "));
        QTRY_VERIFY_WITH_TIMEOUT(controller()->engine()->property("paused").toBool(), 5000);
        QCOMPARE(state(), QStringLiteral("menu"));

        // Escape: the menu first, then full screen.
        release(Qt::Key_F, QStringLiteral("f"));
        QVERIFY(store().fullscreen());
        QCOMPARE(state(), QStringLiteral("menu"));
        release(Qt::Key_Escape);
        QCOMPARE(state(), QString());
        QVERIFY(store().fullscreen());
        release(Qt::Key_Escape);
        QVERIFY(!store().fullscreen());

        // In a panel, Enter on a highlighted episode keeps it open.
        openPanel("episodesButton");
        release(Qt::Key_Down);
        QCOMPARE(menu()->highlighted(), 0);
        release(Qt::Key_Down);
        release(Qt::Key_Enter);
        QCOMPARE(store().currentEpisode()[kNumber].toInt(), 2);
        QCOMPARE(state(), QStringLiteral("episodes"));
    }
};

QTEST_MAIN(TestSettingsMenu)
#include "tst_settingsmenu.moc"
