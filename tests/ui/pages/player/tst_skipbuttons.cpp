// The skip buttons in the real client under Xvfb, against the stand-in and
// its generated media, with the episode's moments answered by the test: the
// buttons come 2 s before a moment and skip to its end, a moment is not
// offered twice, a habit of skipping skips by itself after 5 s of playing
// (not counting a pause), a habit of watching hides the buttons, and the
// moments follow the translation and survive a failed request.

#include "framesdrawn.h"
#include "playerfixture.h"
#include "services/api/apiclient.h"
#include "signedinclient.h"
#include "standinprocess.h"
#include "ui/pages/player/playercontroller.h"
#include "ui/pages/player/skipmodule.h"
#include "ui/store/page.h"
#include "ui/theme/fonts.h"
#include "uidriver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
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
const QString kHistoryKey = QStringLiteral("skip_module_last_actions");

// Counts the console lines of failed moment requests: each one tells the
// test that the client has had that answer and kept nothing of it.
QtMessageHandler previousHandler = nullptr;
int failedLoads = 0;
void countFailedLoads(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (text.contains(QLatin1String("skips not loaded")))
        ++failedLoads;
    previousHandler(type, context, text);
}
} // namespace

class TestSkipButtons : public QObject {
    Q_OBJECT

    Standin m_standin;
    QJsonObject m_example;
    std::unique_ptr<vokarin::test::AppHarness> m_app;
    QQuickWindow *m_window = nullptr;

    vokarin::AppServices &services() { return m_app->services(); }
    vokarin::Store &store() { return services().store; }
    QQuickItem *find(const QString &name) const { return findItem(m_window->contentItem(), name); }
    QQuickItem *page() const { return find(QStringLiteral("playerPage")); }
    QObject *controller() const
    {
        return page() ? page()->property("controller").value<QObject *>() : nullptr;
    }
    QObject *engine() const { return controller()->property("engine").value<QObject *>(); }
    QObject *module() const { return controller()->property("skips").value<QObject *>(); }
    vokarin::SkipModule *skipModule() const { return qobject_cast<vokarin::SkipModule *>(module()); }
    double position() const { return engine()->property("position").toDouble(); }
    bool offered() const { return module()->property("offered").toBool(); }
    double share() const { return module()->property("countdownShare").toDouble(); }
    QQuickItem *row() const { return find(QStringLiteral("skipButtonRow")); }
    QString translation() const { return m_example[kTranslation].toString(); }
    double anime() const { return m_example[QStringLiteral("anime")].toDouble(); }
    QString history() const { return m_app->host.preferences.value(kHistoryKey).toString(); }

    // The fill of `button` ("skipSkipButton" or "skipWatchButton"), when drawn.
    QQuickItem *fillOf(const QString &button) const
    {
        QQuickItem *b = find(button);
        QQuickItem *fill = b ? findItem(b, QStringLiteral("skipCountdownFill")) : nullptr;
        return fill && fill->isVisible() && fill->width() > 0 ? fill : nullptr;
    }

    void release(Qt::Key key, const QString &text = {})
    {
        QTest::sendKeyEvent(QTest::Release, m_window, key, text, Qt::NoModifier);
    }

    // The controls show while the pointer moves; the buttons then stand over
    // them and take clicks.
    void showControls()
    {
        static int nudge = 0;
        QTest::mouseMove(m_window, QPoint(m_window->width() / 2 + (++nudge % 2), m_window->height() / 3));
        QTRY_COMPARE_WITH_TIMEOUT(controller()->property("controlsOpacity").toDouble(), 1.0, 2000);
    }

    void click(QQuickItem *target)
    {
        QVERIFY(target);
        vokarin::test::clickDrawn(m_window, target);
    }

    // The episode's moments, as the service would answer for them.
    void answerMoments(const QJsonArray &moments)
    {
        m_standin.control("DELETE", QStringLiteral("faults"));
        const QJsonObject fault{{QStringLiteral("pathPrefix"), QStringLiteral("/api/skips/find/")},
                                {QStringLiteral("body"), moments}};
        QVERIFY(m_standin.control("POST", QStringLiteral("faults"), fault).object().contains(kId));
    }
    QJsonObject moment(int id, double from, double to, const QString &translation,
                       bool moderated = true) const
    {
        return {{kId, id},
                {QStringLiteral("from"), from},
                {QStringLiteral("to"), to},
                {kTranslation, translation},
                {QStringLiteral("moderated"), moderated},
                {QStringLiteral("momentType"), QStringLiteral("opening")}};
    }

    // Opens the player on episode 1 of the example in its translation.
    void openPlayer()
    {
        const QString error = playertest::openPlayer(m_standin, store(), anime(), 1, translation());
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(page(), 5000);
    }

    // The other translations of the example's first episode.
    QJsonArray otherTranslations()
    {
        QJsonArray others;
        for (const QJsonValue &item : store().currentEpisode()[kTranslations].toArray())
            if (item[kTranslation][kTitle].toString() != translation())
                others.append(item[kTranslation]);
        return others;
    }

    // The row's place in the page: from the right and from the bottom.
    QPointF rowMargins() const
    {
        const QRectF r = row()->mapRectToItem(page(), QRectF(0, 0, row()->width(), row()->height()));
        return {page()->width() - r.right(), page()->height() - r.bottom()};
    }

private Q_SLOTS:
    void initTestCase()
    {
        vokarin::Fonts::load(); // as the client does, so the screenshots show its fonts
        const QString started = playertest::startWithMedia(m_standin);
        QVERIFY2(started.isEmpty(), qPrintable(started));
        m_example = m_standin.control("GET", QStringLiteral("scenarios"))
                        .object()
                        .value(QLatin1String("uploads1080"))
                        .toObject();
        QVERIFY(!m_example.isEmpty());
    }

    void init()
    {
        m_standin.reset();
        m_app = std::make_unique<vokarin::test::AppHarness>(m_standin.base(),
                                                            QStringLiteral("vokarin-test-player"));
        const QString error = vokarin::test::openSignedIn(*m_app, m_standin);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_window = m_app->window();
    }

    void cleanup()
    {
        m_window = nullptr;
        m_app.reset();
        m_standin.control("DELETE", QStringLiteral("faults"));
    }

    void offeredEarlySkippedAndNotOfferedAgain()
    {
        // The moment of this translation, around it one of another
        // translation and one nobody has checked: only the first is offered.
        const QJsonArray others = [&] {
            const QJsonArray episodes =
                m_standin.get(QStringLiteral("/api/episodes/anime/%1").arg(anime())).array();
            QJsonArray titles;
            for (const QJsonValue &item : episodes.first()[kTranslations].toArray())
                if (item[kTranslation][kTitle].toString() != translation())
                    titles.append(item[kTranslation][kTitle]);
            return titles;
        }();
        QVERIFY(!others.isEmpty());
        answerMoments({moment(77, 3, 9, others.first().toString()), moment(78, 4, 9, translation(), false),
                       moment(79, 14, 22, translation())});
        openPlayer();
        QTRY_COMPARE_WITH_TIMEOUT(store().skips().toArray().size(), 1, 10000);
        QCOMPARE(store().skips().toArray().first()[kId].toInt(), 79);

        // Offered at the shown position 12, 2 s before the moment.
        double offeredAt = -1;
        connect(skipModule(), &vokarin::SkipModule::offeredChanged, this,
                [&] { offeredAt = engine()->property("position").toDouble(); });
        QTRY_VERIFY_WITH_TIMEOUT(offered(), 30000);
        skipModule()->disconnect(this);
        QVERIFY2(offeredAt >= 12 && offeredAt < 13.5, qPrintable(QString::number(offeredAt)));
        QVERIFY(row()->isVisible());
        // No habit: no countdown, no fill.
        QCOMPARE(module()->property("automaticDecision").toString(), QString());
        QVERIFY(!fillOf(QStringLiteral("skipSkipButton")) && !fillOf(QStringLiteral("skipWatchButton")));
        QCOMPARE(find(QStringLiteral("skipWatchButton"))->property("text").toString(),
                 QStringLiteral("Смотреть заставку"));
        QCOMPARE(find(QStringLiteral("skipSkipButton"))->property("text").toString(),
                 QStringLiteral("Пропустить"));

        // Over the visible controls: 20 px from the right, 160 px up, taking clicks.
        showControls();
        QTRY_COMPARE_WITH_TIMEOUT(rowMargins(), QPointF(20, 160), 2000);
        QVERIFY(row()->isEnabled());
        QCOMPARE(row()->opacity(), 1.0);
        QVERIFY(!vokarin::test::saveArtifact(m_window, QStringLiteral("player-skip-offered")).isEmpty());

        click(find(QStringLiteral("skipSkipButton")));
        QTRY_VERIFY_WITH_TIMEOUT(position() >= 22 && position() < 26, 10000);
        QVERIFY(!offered());
        QVERIFY(!row()->isVisible());
        QCOMPARE(history(), QStringLiteral("skip"));

        // Back into the moment: not offered again.
        QSignalSpy changes(module(), SIGNAL(offeredChanged()));
        QMetaObject::invokeMethod(controller(), "seekTo", Q_ARG(QJsonValue, 15));
        QTRY_VERIFY_WITH_TIMEOUT(position() >= 15 && position() < 20, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(position() >= 18, 10000);
        QCOMPARE(changes.count(), 0);
        QVERIFY(!row()->isVisible());

        // Another translation whose moments cannot be had: the moments of
        // the one left behind are gone at once, not kept for it.
        m_standin.control("DELETE", QStringLiteral("faults"));
        m_standin.control("POST", QStringLiteral("faults"),
                          {{QStringLiteral("pathPrefix"), QStringLiteral("/api/skips/find/")},
                           {QStringLiteral("status"), 500}});
        const int before = m_standin.log(QStringLiteral("/api/skips/find/")).size();
        failedLoads = 0;
        previousHandler = qInstallMessageHandler(countFailedLoads);
        const auto restore = qScopeGuard([] { qInstallMessageHandler(previousHandler); });
        const QJsonArray switchTo = otherTranslations();
        QVERIFY(!switchTo.isEmpty());
        qobject_cast<vokarin::PlayerController *>(controller())
            ->selection()
            ->setTranslation(switchTo.first());
        QTRY_VERIFY_WITH_TIMEOUT(m_standin.log(QStringLiteral("/api/skips/find/")).size() > before, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(failedLoads > 0, 10000);
        QCOMPARE(store().skips().toArray().size(), 0);
        QCOMPARE(controller()->property("skipRanges").toList().size(), 0);
    }

    void habitOfSkippingWaitsOutAPause()
    {
        m_app->host.preferences.setValue(kHistoryKey, QStringLiteral("skip,skip"));
        answerMoments({moment(81, 10, 24, translation())});
        openPlayer();
        QTRY_VERIFY_WITH_TIMEOUT(offered(), 30000);
        QElapsedTimer sinceOffer;
        sinceOffer.start();
        QCOMPARE(module()->property("automaticDecision").toString(), QStringLiteral("skip"));
        QVERIFY(fillOf(QStringLiteral("skipSkipButton")));
        QVERIFY(!fillOf(QStringLiteral("skipWatchButton")));

        // Half way, a pause: the countdown and its fill hold.
        QTRY_VERIFY_WITH_TIMEOUT(share() < 0.6, 10000);
        release(Qt::Key_Space, QStringLiteral(" "));
        QTRY_VERIFY_WITH_TIMEOUT(engine()->property("paused").toBool(), 5000);
        const double held = share();
        QSignalSpy fillChanges(module(), SIGNAL(countdownShareChanged()));
        // The clock of the countdown goes on ticking: once the controls have
        // come back, the paused screen stays still all the same.
        QTRY_COMPARE_WITH_TIMEOUT(rowMargins(), QPointF(20, 160), 2000);
        vokarin::test::FramesDrawn frames(m_window);
        for (int i = 0; i < 20 && frames.wait(300); ++i)
            frames.clear();
        const int pauseMs = 2000;
        QTest::qWait(pauseMs); // the length of the user's pause, not a wait for something
        QCOMPARE(share(), held);
        QCOMPARE(fillChanges.count(), 0);
        QCOMPARE(frames.count(), 0);
        QVERIFY(offered());
        QQuickItem *fill = fillOf(QStringLiteral("skipSkipButton"));
        QVERIFY(fill);
        QCOMPARE(fill->width(), find(QStringLiteral("skipSkipButton"))->width() * held);
        QTRY_COMPARE_WITH_TIMEOUT(rowMargins(), QPointF(20, 160), 2000);
        QVERIFY(!vokarin::test::saveArtifact(m_window, QStringLiteral("player-skip-countdown")).isEmpty());

        release(Qt::Key_Space, QStringLiteral(" "));
        QTRY_VERIFY_WITH_TIMEOUT(position() >= 24, 20000);
        // 5 s of playing and the pause; never before.
        QVERIFY2(sinceOffer.elapsed() >= 5000 + pauseMs - 100,
                 qPrintable(QString::number(sinceOffer.elapsed())));
        QVERIFY(!offered());
        QCOMPARE(history(), QStringLiteral("skip,skip,skip"));
    }

    void habitOfWatchingHidesTheButtons()
    {
        m_app->host.preferences.setValue(kHistoryKey, QStringLiteral("no_skip,no_skip"));
        answerMoments({moment(91, 10, 30, translation())});
        openPlayer();
        QTRY_VERIFY_WITH_TIMEOUT(offered(), 30000);
        QElapsedTimer sinceOffer;
        sinceOffer.start();
        const double offeredAt = position();
        QVERIFY(fillOf(QStringLiteral("skipWatchButton")));
        QVERIFY(!fillOf(QStringLiteral("skipSkipButton")));

        // Under the faded controls: 50 px up, half transparent, no clicks.
        QTRY_COMPARE_WITH_TIMEOUT(controller()->property("controlsOpacity").toDouble(), 0.0, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(rowMargins(), QPointF(20, 50), 2000);
        QCOMPARE(row()->opacity(), 0.5);
        QVERIFY(!row()->isEnabled());
        QVERIFY(!vokarin::test::saveArtifact(m_window, QStringLiteral("player-skip-faded")).isEmpty());

        QTRY_VERIFY_WITH_TIMEOUT(!offered(), 15000);
        QVERIFY2(sinceOffer.elapsed() >= 4900, qPrintable(QString::number(sinceOffer.elapsed())));
        QVERIFY(!row()->isVisible());
        // Watched, not skipped.
        QVERIFY(position() < 30 && position() >= offeredAt + 4);
        QCOMPARE(history(), QStringLiteral("no_skip,no_skip,no_skip"));
    }
};

QTEST_MAIN(TestSkipButtons)
#include "tst_skipbuttons.moc"
