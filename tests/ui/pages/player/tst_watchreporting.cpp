// The real client under Xvfb, playing the stand-in's generated media: the
// player saves the position once a period (paused too, and a whole period
// after a change of translation), tells friends through the events socket,
// sets the Discord presence on a real IPC peer, and the anime page then
// resumes at the saved second and the library lists the anime first.

#include "app/services.h"
#include "discordpeer.h"
#include "playerfixture.h"
#include "signedinclient.h"
#include "ui/pages/player/playercontroller.h"
#include "ui/store/page.h"
#include "ui/theme/fonts.h"
#include "uidriver.h"

#include <QDateTime>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <memory>

#include "app/qmlmodules.h"

using standintest::Standin;
using vokarin::test::findItem;

namespace {
const QString kId = QStringLiteral("id");
const QString kNumber = QStringLiteral("number");
const QString kTitle = QStringLiteral("title");
const QString kTranslation = QStringLiteral("translation");
const QString kSavePath = QStringLiteral("/api/episodes/saves/save");
// The program saves every 14.1 s; these cases save every second rather than
// wait that out. A second still outlasts the switch to another translation's
// source, which a period that failed to start again would show.
constexpr int kProgramPeriodMs = 14100;
constexpr int kPeriodMs = 1000;

bool connected(QFuture<bool> attempt)
{
    return QCoro::waitFor(
        [](QFuture<bool> f) -> QCoro::Task<bool> { co_return co_await f; }(std::move(attempt)));
}
} // namespace

class TestWatchReporting : public QObject {
    Q_OBJECT

    Standin m_standin;
    QJsonObject m_scenarios;
    QTemporaryDir m_runtime;
    std::unique_ptr<vokarin::test::DiscordPeer> m_discord;
    std::unique_ptr<vokarin::test::AppHarness> m_app;
    QQuickWindow *m_window = nullptr;

    vokarin::AppServices &services() { return m_app->services(); }
    vokarin::Store &store() { return services().store; }
    QQuickItem *find(const QString &name) const { return findItem(m_window->contentItem(), name); }
    QObject *engine() const
    {
        QQuickItem *page = find(QStringLiteral("playerPage"));
        QObject *controller = page ? page->property("controller").value<QObject *>() : nullptr;
        return controller ? controller->property("engine").value<QObject *>() : nullptr;
    }
    double position() const { return engine() ? engine()->property("position").toDouble() : -1; }
    QJsonObject scenario(const char *name) const { return m_scenarios.value(QLatin1String(name)).toObject(); }

    QJsonArray saves() { return m_standin.log(kSavePath); }

    void openPlayer(double anime, int number, const QString &translation)
    {
        const QString error = playertest::openPlayer(m_standin, store(), anime, number, translation);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("playerPage")), 5000);
    }

    // The next save the stand-in receives after the `seen` ones; empty when
    // none comes.
    QJsonObject nextSave(qsizetype seen)
    {
        QJsonArray log;
        (void)QTest::qWaitFor([&] { return (log = saves()).size() > seen; }, kPeriodMs + 20000);
        return log.size() > seen ? log.at(seen).toObject() : QJsonObject();
    }
    QJsonObject nextSave() { return nextSave(saves().size()); }

    // When the stand-in received a request, by the clock this process reads
    // too.
    static qint64 receivedAt(const QJsonValue &request)
    {
        return qint64(request[QStringLiteral("time")].toDouble());
    }
    static qint64 now() { return QDateTime::currentMSecsSinceEpoch(); }

    static QJsonObject bodyOf(const QJsonObject &request)
    {
        return QJsonDocument::fromJson(request.value(QStringLiteral("body")).toString().toUtf8()).object();
    }

private Q_SLOTS:
    void initTestCase()
    {
        vokarin::Fonts::load();
        QVERIFY(m_runtime.isValid());
        const QString started = playertest::startWithMedia(m_standin);
        QVERIFY2(started.isEmpty(), qPrintable(started));
        m_scenarios = m_standin.control("GET", QStringLiteral("scenarios")).object();
        QVERIFY(!m_scenarios.isEmpty());
    }

    void init()
    {
        m_standin.reset();
        // Only the client's own presence records.
        m_standin.control("POST", QStringLiteral("presence"), QJsonObject{{"simulate", false}});
        m_standin.control("DELETE", QStringLiteral("presence"));
        m_app = std::make_unique<vokarin::test::AppHarness>(m_standin.base(),
                                                            QStringLiteral("vokarin-test-watch"));
        m_app->settings.periods.watchSaveMs = kPeriodMs;
        m_discord = std::make_unique<vokarin::test::DiscordPeer>();
        const QString socket = m_runtime.filePath(QStringLiteral("discord-ipc-0"));
        QVERIFY(m_discord->listen(socket));
        QVERIFY(connected(m_app->host.discord.connectOnce(QStringLiteral("42"), {socket})));
        const QString error = vokarin::test::openSignedIn(*m_app, m_standin);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_window = m_app->window();
        QTRY_VERIFY_WITH_TIMEOUT(services().events.current(), 10000);
    }

    void cleanup()
    {
        m_window = nullptr;
        m_app.reset();
        m_discord.reset();
    }

    void savesWhileWatchingAndResumesThere()
    {
        const QJsonObject example = scenario("showcase");
        const double anime = example[QStringLiteral("anime")].toDouble();
        const QString title = example[kTranslation].toString();
        const qint64 opened = now();
        openPlayer(anime, 1, title);
        const QJsonObject record = store().currentAnime().toObject();
        const QString russian = record[QStringLiteral("titles")][QStringLiteral("russian")].toString();
        QVERIFY(russian.size() > 32);
        QVERIFY(record[QStringLiteral("uhd")].toBool());

        // Discord hears what is watched once the sources are known.
        const auto activity = [this] {
            for (const auto &frame : std::as_const(m_discord->received)) {
                const QJsonObject a = frame.body["args"]["activity"].toObject();
                if (a["details"].toString().startsWith(QStringLiteral("Смотрит ")) &&
                    a["state"].toString().contains(QStringLiteral("серия")))
                    return a;
            }
            return QJsonObject();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!activity().isEmpty(), 20000);
        QCOMPARE(activity()["details"].toString(),
                 QStringLiteral("Смотрит ") + russian.left(32) + QStringLiteral(" в 4К"));
        QCOMPARE(activity()["state"].toString(), QStringLiteral("1 серия (%1)").arg(title));

        // The first save comes one whole period after the screen opened.
        const QJsonObject first = nextSave(0);
        QVERIFY2(!first.isEmpty(), "no single save after the first period");
        QVERIFY2(receivedAt(first) - opened >= kPeriodMs,
                 qPrintable(QString::number(receivedAt(first) - opened)));
        // What a save says, once the position is past a second.
        QTRY_VERIFY_WITH_TIMEOUT(position() > 1, 30000);
        const QJsonObject playing = nextSave();
        QVERIFY2(!playing.isEmpty(), "no save while playing");
        const QString raw = playing[QStringLiteral("body")].toString();
        QVERIFY2(raw.startsWith(QStringLiteral("{\"anime_id\":%1,\"number\":1,\"translation\":").arg(anime)),
                 qPrintable(raw));
        QJsonObject body = bodyOf(playing);
        QCOMPARE(body[kTranslation].toString(), title);
        QVERIFY(body[QStringLiteral("time")].toInt() >= 1);
        QCOMPARE(body[QStringLiteral("duration")].toInt(), 40);
        QVERIFY(raw.indexOf(QStringLiteral("\"time\"")) < raw.indexOf(QStringLiteral("\"duration\"")));

        // Friends hear it through the events socket: the stand-in keeps the
        // message and turns it into the user's presence.
        const QJsonArray messages =
            m_standin.control("GET", QStringLiteral("events")).object()[QStringLiteral("messages")].toArray();
        QJsonObject sent;
        for (const QJsonValue &m : messages)
            if (m[QStringLiteral("text")].toString().startsWith(
                    QStringLiteral("{\"key\":\"send_watch_data\"")))
                sent = m.toObject();
        QVERIFY2(!sent.isEmpty(), qPrintable(QJsonDocument(messages).toJson()));
        const QJsonObject presence = sent[QStringLiteral("presence")].toObject();
        QCOMPARE(presence[QStringLiteral("anime_id")].toDouble(), anime);
        QCOMPARE(presence[QStringLiteral("episode")].toInt(), 1);
        QCOMPARE(presence[QStringLiteral("anime_title")].toString(), russian);
        QCOMPARE(presence[QStringLiteral("agent")].toString(), QStringLiteral("Desktop App"));
        const QJsonArray records = m_standin.control("GET", QStringLiteral("presence"))
                                       .object()[QStringLiteral("records")]
                                       .toArray();
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0][QStringLiteral("username")].toString(),
                 sent[QStringLiteral("username")].toString());

        // Paused, the same second is saved again a period later.
        QTest::sendKeyEvent(QTest::Release, m_window, Qt::Key_Space, QStringLiteral(" "), Qt::NoModifier);
        QTRY_VERIFY_WITH_TIMEOUT(engine()->property("paused").toBool(), 5000);
        QTest::qWait(300);
        const double pausedAt = position();
        const QJsonObject second = nextSave();
        QVERIFY2(!second.isEmpty(), "no second save while paused");
        QCOMPARE(bodyOf(second)[QStringLiteral("time")].toInt(), qRound(pausedAt));

        // A change of translation puts the next save a whole period off. Made
        // a fifth of a period after a save, it would otherwise see the next
        // one four fifths of a period later, the new source playing by then.
        QTest::sendKeyEvent(QTest::Release, m_window, Qt::Key_Space, QStringLiteral(" "), Qt::NoModifier);
        QString other;
        for (const QJsonValue &item : store().currentEpisode()[QStringLiteral("translations")].toArray())
            if (item[kTranslation][kTitle].toString() != title && other.isEmpty())
                other = item[kTranslation][kTitle].toString();
        QVERIFY(!other.isEmpty());
        const QJsonObject beat = nextSave();
        QVERIFY2(!beat.isEmpty(), "no save after playing again");
        QTest::qWait(int(std::max<qint64>(0, receivedAt(beat) + kPeriodMs / 5 - now())));
        const qsizetype savedBefore = saves().size();
        const qint64 changed = now();
        QQuickItem *page = find(QStringLiteral("playerPage"));
        QVERIFY(page);
        auto *controller = page->property("controller").value<vokarin::PlayerController *>();
        QVERIFY(controller);
        controller->selection()->setTranslation(
            playertest::translationTitled(store().currentEpisode(), other));
        const QJsonObject third = nextSave(savedBefore);
        QVERIFY2(!third.isEmpty(), "no save after the change of translation");
        const qint64 elapsed = receivedAt(third) - changed;
        QVERIFY2(elapsed >= kPeriodMs, qPrintable(QString::number(elapsed)));
        QCOMPARE(bodyOf(third)[kTranslation].toString(), other);

        // Paused past a second of the new translation, every save from then
        // on is of one second: the one the anime page resumes at.
        QTRY_VERIFY_WITH_TIMEOUT(position() > 1, 30000);
        QTest::sendKeyEvent(QTest::Release, m_window, Qt::Key_Space, QStringLiteral(" "), Qt::NoModifier);
        QTRY_VERIFY_WITH_TIMEOUT(engine()->property("paused").toBool(), 5000);
        QTest::qWait(300);
        const QJsonObject last = nextSave();
        QVERIFY2(!last.isEmpty(), "no save of the new translation while paused");
        QCOMPARE(bodyOf(last)[kTranslation].toString(), other);
        const int savedTime = bodyOf(last)[QStringLiteral("time")].toInt();
        QVERIFY(savedTime > 0);

        // Back on the anime page, the watch button resumes at the saved second.
        store().navigate(vokarin::page::Anime, QJsonObject{{kId, anime}});
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("watchButton")), 10000);
        const QString expected = QStringLiteral("1 эп. (%1:%2)")
                                     .arg(savedTime / 60, 2, 10, QLatin1Char('0'))
                                     .arg(savedTime % 60, 2, 10, QLatin1Char('0'));
        QTRY_COMPARE_WITH_TIMEOUT(find(QStringLiteral("watchButton"))->property("text").toString(), expected,
                                  10000);

        // The library lists it first.
        store().navigate(vokarin::page::My);
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("libraryPage")), 5000);
        const auto firstCard = [this] {
            QQuickItem *card = findItem(find(QStringLiteral("libraryPage")), QStringLiteral("animeCard"));
            return card ? card->property("anime").value<QJSValue>().property(kId).toNumber() : 0.0;
        };
        QTRY_COMPARE_WITH_TIMEOUT(firstCard(), anime, 10000);

        // Asked as a friend's client asks, the presence names the episode.
        const auto [access, refresh] = m_standin.loginDemo();
        const QJsonArray seen =
            m_standin.get(QStringLiteral("/api/events/presense?users=demo"), access).array();
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0][QStringLiteral("anime_id")].toDouble(), anime);
        QCOMPARE(seen[0][kTranslation].toString(), other);
    }

    void nothingSavedBeforeThePositionMoves()
    {
        // No provider answers: the position stays at 0 for good.
        const QJsonObject example = scenario("allProvidersFail");
        openPlayer(example[QStringLiteral("anime")].toDouble(), example[QStringLiteral("episode")].toInt(),
                   example[kTranslation].toString());
        QTest::qWait(kPeriodMs + 1500);
        QCOMPARE(position(), 0.0);
        QCOMPARE(saves().size(), 0);
    }

    void theProgramSavesEvery14100Ms()
    {
        // The period the other cases shorten, as the program's composition
        // root builds it; they show that the controllers it makes save by it.
        QCOMPARE(vokarin::AppSettings::fromBuild().periods.watchSaveMs, kProgramPeriodMs);
    }
};

QTEST_MAIN(TestWatchReporting)
#include "tst_watchreporting.moc"
