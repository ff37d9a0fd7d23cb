// The update screen in a real window under a real updater: it stays away
// when there is nothing newer, shows the steps of a download without repeats,
// and keeps its last texts when the release is refused.

#include "apptestharness.h"
#include "framesdrawn.h"
#include "releasefixture.h"
#include "services/updater/updater.h"
#include "ui/update/updatecontroller.h"
#include "uidriver.h"
#include "vokarin/config.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "app/qmlmodules.h"

using namespace vokarin;
using namespace vokarin::test;
using Phase = UpdateController::Phase;

namespace {

// The step titles in the order they come up. The controller holds them bare, while the current
// step is drawn with "..." added, so checks of the drawn row append it.
const QString found = QStringLiteral("Найдено обновление");
const QString downloading = QStringLiteral("Загрузка обновления");
const QString downloaded = QStringLiteral("Обновление загружено");
const QString installing = QStringLiteral("Установка обновления");
// The running program's version, and one newer than it.
const QString running = QString::fromLatin1(config::appVersion);
const QString newer = QStringLiteral("99.0.0");

// Visits the parent before its children and follows childItems(), the visual tree. Items made by a
// Repeater hang there but need not be QObject children of the item that shows them, so a search by
// QObject parent could miss rows. Hidden items are collected too.
void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &out)
{
    if (item->objectName() == name)
        out << item;
    for (QQuickItem *child : item->childItems())
        collect(child, name, out);
}

// The rows as drawn: the texts of the item tree, in stacking order.
QStringList texts(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> items;
    collect(root, name, items);
    QStringList out;
    for (QQuickItem *item : items)
        out << item->property("text").toString();
    return out;
}

} // namespace

// Each case builds its own program through open(), and cleanup() takes it down again. The fixture,
// the silent service and the temporary folder last for the whole run.
class TestUpdaterScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void staysHidden_data();
    void staysHidden();
    void newerReleaseRunsToHandOver();
    void refusedReleaseKeepsLastTexts();

private:
    // An empty manifest keeps the one that comes with the offered release; a non-empty one is
    // served in its place.
    void open(const QString &version, const QByteArray &manifest = {}, HttpsResponse download = {});
    [[nodiscard]] QStringList doneRows() const
    {
        return texts(m_screen, QStringLiteral("updateDoneStepText"));
    }
    // value(0) gives an empty string when no such row exists, where indexing an empty list would
    // assert.
    [[nodiscard]] QString currentRow() const
    {
        return texts(m_screen, QStringLiteral("updateCurrentStepText")).value(0);
    }

    ReleaseFixture m_fixture;
    QTemporaryDir m_tmp;
    // The service's address for the rest of the window; nothing there answers.
    QTcpServer m_service;
    // Declared before m_app and therefore destroyed after it, since the program's hand-over writes
    // into this log.
    HandOverLog m_log;
    std::unique_ptr<AppHarness> m_app;
    // This pointer and the three below are borrowed from the running program. They are set by
    // open() and are null between cases.
    Updater *m_updater = nullptr;
    QQuickWindow *m_window = nullptr;
    QQuickItem *m_screen = nullptr;
    UpdateController *m_controller = nullptr;
};

void TestUpdaterScreen::initTestCase()
{
    const QString error = m_fixture.setUp();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(m_tmp.isValid());
    // Must be set before the first harness is built, so that temporary folders made from then on
    // lie inside m_tmp and go away with it.
    qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
    // No port is named, so the system picks a free one, which open() reads back through
    // serverPort().
    QVERIFY(m_service.listen(QHostAddress::LocalHost));
}

void TestUpdaterScreen::cleanup()
{
    // The harness goes first, while the log its hand-over records into is still in use; the
    // pointers cleared below lead into objects it owned.
    m_app.reset();
    m_updater = nullptr;
    m_log = HandOverLog{};
    m_window = nullptr;
    m_screen = nullptr;
    m_controller = nullptr;
}

void TestUpdaterScreen::open(const QString &version, const QByteArray &manifest, HttpsResponse download)
{
    m_fixture.offer(version, m_fixture.signRelease(), std::move(download));
    // Has to come after offer(), so that the test's manifest is the one left in place.
    if (!manifest.isEmpty())
        m_fixture.server.setResponse(QLatin1String(ReleaseFixture::manifestPath),
                                     HttpsResponse{200, manifest});

    // The program as it starts, signed out, its update check aimed at the fixture.
    m_app = std::make_unique<AppHarness>(QStringLiteral("http://127.0.0.1:%1").arg(m_service.serverPort()),
                                         QStringLiteral("vokarin-test-updater-screen"));
    // The harness reads settings and handOver when services() first builds the services. Both must
    // be filled in before the call below, as later changes would not reach the updater.
    m_app->settings.updates = {m_fixture.manifestTemplate(), m_fixture.keySetting(),
                               m_fixture.certificates.caPath()};
    m_app->handOver = recordingHandOver(m_log);
    m_updater = &m_app->services().updater;
    const QString error = m_app->open();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_window = m_app->window();
    m_screen = m_window->findChild<QQuickItem *>(QStringLiteral("updateScreen"));
    // A missing property or one of another type gives a null pointer here, which the check below
    // turns into a failure.
    m_controller = m_screen ? m_screen->property("controller").value<UpdateController *>() : nullptr;
    QVERIFY(m_screen && m_controller);
}

void TestUpdaterScreen::staysHidden_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("logged");

    QTest::newRow("same version") << running << "linux-x86_64"
                                  << "";
    // The manifest names a newer version but lists it only for windows-x86_64. The lookup for
    // linux-x86_64 fails, and the outcome must be the same NoUpdate as for an equal version, plus
    // one warning.
    QTest::newRow("failed check is logged and counts as none") << newer << "windows-x86_64"
                                                               << "^ch .*\"linux-x86_64\"";
}

void TestUpdaterScreen::staysHidden()
{
    QFETCH(QString, version);
    QFETCH(QString, platform);
    QFETCH(QString, logged);

    // Has to be announced before the check runs. Qt Test also fails the case if the announced
    // message does not come, so this proves the warning as well as silencing it.
    if (!logged.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(logged));
    const int checksBefore = m_fixture.requestsFor(ReleaseFixture::manifestPath);
    open(version, m_fixture.manifest(version, m_fixture.signRelease(), platform));
    vokarin::test::FramesDrawn frames(m_window);
    QTRY_COMPARE_WITH_TIMEOUT(m_controller->phase(), Phase::NoUpdate, 10'000);

    QVERIFY(!m_screen->isVisible());
    QCOMPARE(doneRows(), QStringList());
    // Later frames start no second check.
    const int framesSoFar = static_cast<int>(frames.count());
    // An idle scene draws nothing by itself, so a frame is requested. Only once it has been drawn
    // does the request count say anything about later frames.
    m_window->update();
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() > framesSoFar, 5000);
    QCOMPARE(m_fixture.requestsFor(ReleaseFixture::manifestPath) - checksBefore, 1);
    QCOMPARE(m_log.launches, 0);
}

void TestUpdaterScreen::newerReleaseRunsToHandOver()
{
    HttpsResponse download;
    // Half the release goes out in pieces of 8 KiB and the rest waits for releaseHeld(). That
    // gives a steady point at which the half-finished download can be inspected.
    download.chunkSize = 8 * 1024;
    download.holdAfter = m_fixture.release.size() / 2;
    open(newer, {}, download);

    // The lists after each chunk. The controller's own handler runs first: it
    // connected when the update was found, before this one.
    QList<QStringList> afterChunks;
    QStringList currentAfterChunks;
    connect(m_controller, &UpdateController::phaseChanged, this, [this, &afterChunks, &currentAfterChunks] {
        if (m_controller->phase() != Phase::Updating)
            return;
        // Qt calls slots in the order they were connected. Connecting only on entering Updating
        // places this recorder behind the controller's handler, so it sees the lists as they stand
        // after the chunk was handled.
        connect(m_updater, &Updater::downloadProgress, this, [this, &afterChunks, &currentAfterChunks] {
            afterChunks << m_controller->doneSteps();
            currentAfterChunks << m_controller->currentStep();
        });
    });
    QTest::ignoreMessage(QtWarningMsg, "restart after update refused: process restart is not allowed");

    // Halfway through the download, as drawn.
    QTRY_COMPARE_WITH_TIMEOUT(m_controller->currentStep(), downloaded, 30'000);
    // Half the bytes are still held, yet the current step already reads as downloaded: once the
    // download is under way, the first two steps count as done and the third is current.
    QVERIFY(m_screen->isVisible());
    // Everything below the title bar.
    QCOMPARE(m_screen->mapToScene(QPointF(0, 0)), QPointF(0, 28));
    QCOMPARE(m_screen->size(), QSizeF(m_window->width(), m_window->height() - 28));
    // The drawn rows may follow the controller a little later, so they are polled rather than
    // compared at once.
    QTRY_COMPARE_WITH_TIMEOUT(doneRows(), (QStringList{found, downloading}), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(currentRow(), downloaded + QStringLiteral("..."), 5000);
    m_fixture.server.releaseHeld();

    QTRY_COMPARE_WITH_TIMEOUT(m_controller->phase(), Phase::HandedOver, 30'000);
    // Without this the loops below could pass over empty lists, or over a single chunk that cannot
    // show a repeated step.
    QVERIFY2(afterChunks.size() > 1, "the download should arrive in several chunks");
    for (const QStringList &rows : std::as_const(afterChunks))
        QCOMPARE(rows, (QStringList{found, downloading}));
    for (const QString &current : std::as_const(currentAfterChunks))
        QCOMPARE(current, downloaded);
    QTRY_COMPARE_WITH_TIMEOUT(doneRows(), (QStringList{found, downloading, downloaded}), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(currentRow(), installing + QStringLiteral("..."), 5000);
    QCOMPARE(m_log.launches, 1);
    // Exactly one exit, with code 0. The hand-over only records it, so the test process goes on.
    QCOMPARE(m_log.exits, QList<int>{0});
    QVERIFY(m_log.installerAtLaunch == m_fixture.release);
}

void TestUpdaterScreen::refusedReleaseKeepsLastTexts()
{
    HttpsResponse download;
    download.body = m_fixture.release;
    // Writing to the body detaches it from the fixture's release, which stays intact. One flipped
    // bit keeps the length the same, so the size cannot give the change away and the signature has
    // to.
    download.body[10] = static_cast<char>(download.body.at(10) ^ 0x20);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the file's signature does not match"));
    open(newer, {}, download);

    QTRY_COMPARE_WITH_TIMEOUT(m_controller->phase(), Phase::Failed, 30'000);

    QVERIFY(m_screen->isVisible());
    // The same rows as after a successful hand-over: the refusal comes after the whole download
    // and neither removes nor adds a step.
    QTRY_COMPARE_WITH_TIMEOUT(doneRows(), (QStringList{found, downloading, downloaded}), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(currentRow(), installing + QStringLiteral("..."), 5000);
    QCOMPARE(m_log.launches, 0);
    QCOMPARE(m_log.exits, QList<int>());

    // The screen stays, and the frameless window must still be moved,
    // minimised and closed from its title bar.
    auto &bridge = m_app->host.bridge;
    // Drops calls recorded while the window was starting, so the final comparison covers the
    // clicks alone.
    bridge.calls.clear();
    const auto press = [this](const QPoint &at) { QTest::mouseClick(m_window, Qt::LeftButton, {}, at); };
    // The title bar is 28 high, so 14 is its middle; half the width keeps the click away from the
    // buttons and makes it a drag.
    press(QPoint(m_window->width() / 2, 14));
    for (const char *name : {"titleButton_minimize", "titleButton_maximize", "titleButton_close"}) {
        QQuickItem *button = vokarin::test::findItem(m_window->contentItem(), QLatin1String(name));
        QVERIFY2(button && button->isVisible(), name);
        press(button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    }
    // One call for each click, in click order. The bridge only records, so the window neither
    // moves nor closes between clicks and the later buttons stay where they were.
    QCOMPARE(bridge.calls, (QStringList{QStringLiteral("startDrag"), QStringLiteral("minimize"),
                                        QStringLiteral("toggleMaximize"), QStringLiteral("close")}));
}

// The window needs a GUI application object, which the guiless variant of this macro does not
// create.
QTEST_MAIN(TestUpdaterScreen)
#include "tst_updater_screen.moc"
