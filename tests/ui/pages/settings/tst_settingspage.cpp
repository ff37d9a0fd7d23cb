// The settings page in the real client under Xvfb against the stand-in:
// the search typed with key events, the password changed for real (the new
// one then signs in), and the two preferences written and obeyed.

#include "discordpeer.h"
#include "services/preferences/preferences.h"
#include "signedinclient.h"
#include "ui/store/page.h"
#include "ui/theme/fonts.h"
#include "uidriver.h"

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
// Used both to count the password requests in the log and to make one of them fail.
const QString kPasswordPath = QStringLiteral("/api/app2/users/update/password");
// The order here is the order shownItems() reports, so expected lists have to follow it.
const QString kItems[] = {QStringLiteral("versionItem"), QStringLiteral("connectionItem"),
                          QStringLiteral("passwordItem"), QStringLiteral("presenceItem"),
                          QStringLiteral("skipsItem")};

// Wraps the future in a coroutine task, which waitFor() can block on while the event loop keeps
// running. The future is a parameter, not a capture, so it lives in the coroutine's own frame.
bool connected(QFuture<bool> attempt)
{
    return QCoro::waitFor(
        [](QFuture<bool> f) -> QCoro::Task<bool> { co_return co_await f; }(std::move(attempt)));
}
} // namespace

class TestSettingsPage : public QObject {
    Q_OBJECT

    Standin m_standin;
    // Holds the Discord socket in a folder of the test's own, away from any real Discord client.
    // It lasts as long as the test object.
    QTemporaryDir m_runtime;
    // Owns the window m_window points to. cleanup() therefore clears that pointer before it
    // destroys the client.
    std::unique_ptr<vokarin::test::AppHarness> m_app;
    QQuickWindow *m_window = nullptr;

    vokarin::AppServices &services() { return m_app->services(); }
    vokarin::Store &store() { return services().store; }
    QQuickItem *find(const QString &name) const { return findItem(m_window->contentItem(), name); }
    // The item has to exist, as its property is read directly.
    QString textOf(const QString &name) const { return find(name)->property("text").toString(); }

    // Scrolling is done by setting contentY on the nearest flickable ancestor; a target with no
    // such ancestor is clicked where it is.
    void click(QQuickItem *target)
    {
        QVERIFY(target);
        // Scrolled into view first, as a user would.
        for (QQuickItem *p = target->parentItem(); p; p = p->parentItem()) {
            // Compared by class name, which also matches types derived from the flickable.
            if (!p->inherits("QQuickFlickable"))
                continue;
            // Mapped into the content item, so the result does not depend on how far the view is
            // scrolled already.
            const QPointF inContent =
                target->mapToItem(p->property("contentItem").value<QQuickItem *>(), QPointF());
            // Aims to put the target's top at half the view's height, within the scroll range.
            // With content 1000 high in a view of 600 the limit is 400: a target at 900 wants 600
            // and gets 400, one at 100 wants -200 and gets 0. The max keeps the upper bound from
            // going below 0 when the content is shorter than the view.
            const qreal limit = std::max(0.0, p->property("contentHeight").toReal() - p->height());
            p->setProperty("contentY", std::clamp(inContent.y() - p->height() / 2, 0.0, limit));
            break;
        }
        vokarin::test::clickDrawn(m_window, target);
    }
    // Clicks into a field and types as a keyboard does.
    void typeInto(const QString &field, const QString &text)
    {
        click(find(field));
        // Keys go to the focused item, so typing earlier could send them elsewhere. Text already
        // in the field is kept; call clear() first to replace it.
        QTRY_VERIFY_WITH_TIMEOUT(find(field)->hasActiveFocus(), 2000);
        vokarin::test::typeText(m_window, text);
    }
    // Selects everything and deletes it, so it works for a text of any length and wherever the
    // click put the cursor.
    void clear(const QString &field)
    {
        click(find(field));
        QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(m_window, Qt::Key_Backspace);
    }
    // Items the search filters out stay in the tree and are only hidden, so find() still returns
    // them and visibility decides.
    QStringList shownItems() const
    {
        QStringList shown;
        for (const QString &item : kItems)
            if (find(item)->isVisible())
                shown << item;
        return shown;
    }

    void openSettings()
    {
        store().navigate(vokarin::page::Settings);
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("settingsPage")), 5000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        vokarin::Fonts::load();
        QVERIFY(m_runtime.isValid());
        QVERIFY2(m_standin.start(), qPrintable(m_standin.output()));
    }

    void init()
    {
        // The password cases count requests from zero, so the reset comes before the client
        // starts.
        m_standin.reset();
        m_app = std::make_unique<vokarin::test::AppHarness>(m_standin.base(),
                                                            QStringLiteral("vokarin-test-settings"));
        // An error text, empty when signing in worked; only then is the window taken.
        const QString error = vokarin::test::openSignedIn(*m_app, m_standin);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_window = m_app->window();
    }

    void cleanup()
    {
        m_window = nullptr;
        m_app.reset();
    }

    void searchFiltersAndMarks()
    {
        openSettings();
        // An empty search shows all five items.
        QCOMPARE(shownItems().size(), 5);
        QCOMPARE(textOf(QStringLiteral("versionLine")), QStringLiteral("0.4.5 (linux)"));
        // Only the fixed label is compared, "Местоположение: " with its 16 characters, as the
        // location after it may vary. It is polled for because the line is filled in after the
        // page shows.
        QTRY_COMPARE_WITH_TIMEOUT(
            find(QStringLiteral("connectionLine"))->property("text").toString().left(16),
            QStringLiteral("Местоположение: "), 5000);

        typeInto(QStringLiteral("settingsSearch"), QStringLiteral("discord"));
        QCOMPARE(shownItems(), QStringList{QStringLiteral("presenceItem")});
        QQuickItem *title = findItem(find(QStringLiteral("presenceItem")), QStringLiteral("settingsTitle"));
        // The title is given as pieces, each with its text and whether it is marked. The second
        // piece keeps its capital, "Discord", though the query was lower case.
        const QVariantList pieces = title->property("pieces").toList();
        QCOMPARE(pieces.size(), 2);
        QCOMPARE(pieces[1].toMap()[QStringLiteral("text")].toString(), QStringLiteral("Discord"));
        QVERIFY(pieces[1].toMap()[QStringLiteral("marked")].toBool());
        QTest::qWait(600); // the marks' entrance
        QVERIFY(!vokarin::test::saveArtifact(m_window, QStringLiteral("settings")).isEmpty());

        clear(QStringLiteral("settingsSearch"));
        // A bracket alone is not a valid regular expression and ".*" would match everything. One
        // item for the first and none for the second show that the query is taken literally.
        typeInto(QStringLiteral("settingsSearch"), QStringLiteral("("));
        QCOMPARE(shownItems(), QStringList{QStringLiteral("skipsItem")});
        clear(QStringLiteral("settingsSearch"));
        typeInto(QStringLiteral("settingsSearch"), QStringLiteral(".*"));
        QCOMPARE(shownItems(), QStringList());
    }

    // The field keeps what was typed, capitals too; only the query is lower
    // case. A capital typed inside the text leaves the cursor after it, and
    // the edit can be undone.
    void searchKeepsWhatWasTyped()
    {
        openSettings();
        QObject *controller = find(QStringLiteral("settingsPage"))->property("controller").value<QObject *>();
        QQuickItem *field = find(QStringLiteral("settingsSearch"));
        typeInto(QStringLiteral("settingsSearch"), QStringLiteral("DIcord"));
        QCOMPARE(textOf(QStringLiteral("settingsSearch")), QStringLiteral("DIcord"));
        // The query is a lower-case copy. "dicord" is in no item, so nothing shows.
        QCOMPARE(controller->property("query").toString(), QStringLiteral("dicord"));
        QCOMPARE(shownItems(), QStringList());
        // From the end, position 6, four steps left put the cursor at 2, between "DI" and "cord".
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(m_window, Qt::Key_Left);
        vokarin::test::typeText(m_window, QStringLiteral("S"));
        QCOMPARE(textOf(QStringLiteral("settingsSearch")), QStringLiteral("DIScord"));
        // One past the inserted "S". Had the field's text been set anew, the cursor could have
        // ended up elsewhere, such as at the end, position 7.
        QCOMPARE(field->property("cursorPosition").toInt(), 3);
        QCOMPARE(controller->property("query").toString(), QStringLiteral("discord"));
        QCOMPARE(shownItems(), QStringList{QStringLiteral("presenceItem")});
        vokarin::test::typeText(m_window, QStringLiteral("x"));
        QCOMPARE(textOf(QStringLiteral("settingsSearch")), QStringLiteral("DISxcord"));
        QCOMPARE(field->property("cursorPosition").toInt(), 4);

        // A single undo takes back both "S" and "x", typed one after the other, and the query and
        // the filter follow the field back.
        QTest::keyClick(m_window, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(textOf(QStringLiteral("settingsSearch")), QStringLiteral("DIcord"));
        QCOMPARE(controller->property("query").toString(), QStringLiteral("dicord"));
        QCOMPARE(shownItems(), QStringList());
    }

    // From the search field Tab goes through the password fields and every
    // button in page order, each button with its ring; Enter in a password
    // field presses "Сменить", Space presses the button Tab reached.
    void keyboard()
    {
        openSettings();
        // An item has active focus only in an active window, so the window is activated before any
        // focus is checked.
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        click(find(QStringLiteral("settingsSearch")));
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("settingsSearch"))->hasActiveFocus(), 2000);
        const QStringList order{"newPassword",    "repeatedPassword", "changePasswordButton",
                                "presenceButton", "skipsNone",        "skipsVerified",
                                "skipsAll"};
        // Each Tab must move exactly one step, so this list breaks when a focusable item is added
        // to the page or moved.
        for (const QString &name : order) {
            QTest::keyClick(m_window, Qt::Key_Tab);
            QVERIFY2(find(name)->hasActiveFocus(), qPrintable(name));
            // Skips the ring check for the two password fields. "changePasswordButton" ends in
            // "Button" and is still checked.
            if (name.endsWith(QLatin1String("Password")))
                continue;
            // Reset for each button, so a ring found on the one before cannot count for this one.
            QQuickItem *ring = nullptr;
            for (QQuickItem *child : find(name)->childItems())
                if (child->objectName() == QLatin1String("focusRing"))
                    ring = child;
            QVERIFY2(vokarin::test::shown(ring), qPrintable(name));
        }
        // The loop ended on skipsAll, so Space presses that button and "all" is stored.
        QTest::keyClick(m_window, Qt::Key_Space);
        QCOMPARE(m_app->host.preferences.value(vokarin::Preferences::skipsCategoryKey).toString(),
                 QStringLiteral("all"));

        // Both fields get the same seven characters, so it is the strength check that refuses them
        // and not the comparison.
        typeInto(QStringLiteral("newPassword"), QStringLiteral("1234567"));
        QTest::keyClick(m_window, Qt::Key_Tab);
        vokarin::test::typeText(m_window, QStringLiteral("1234567"));
        QTest::keyClick(m_window, Qt::Key_Return);
        QCOMPARE(textOf(QStringLiteral("passwordResult")), QStringLiteral("Пароль слишком ненадежный!"));
        QTest::keyClick(m_window, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(find(QStringLiteral("newPassword"))->hasActiveFocus());
        // Moves the cursor to the end, so that the "8" is added to the text. The first field then
        // holds 12345678 and the second still 1234567, which gives the mismatch.
        QTest::keyClick(m_window, Qt::Key_End);
        vokarin::test::typeText(m_window, QStringLiteral("8"));
        // Key_Enter is the keypad's key and Key_Return the main one; both have to press the
        // button.
        QTest::keyClick(m_window, Qt::Key_Enter);
        QCOMPARE(textOf(QStringLiteral("passwordResult")), QStringLiteral("Введенные пароли не совпадают!"));
        // The two refusals so far were decided in the client and sent nothing.
        QVERIFY(m_standin.log(kPasswordPath).isEmpty());
        QTest::keyClick(m_window, Qt::Key_Tab);
        QTest::keyClick(m_window, Qt::Key_End);
        vokarin::test::typeText(m_window, QStringLiteral("8"));
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(textOf(QStringLiteral("passwordResult")),
                                  QStringLiteral("Пароль успешно изменен!"), 5000);
        // Three presses of Enter or Return, but only the last, with both fields at 12345678, made
        // a request.
        QCOMPARE(m_standin.log(kPasswordPath).size(), 1);
    }

    void passwordChange()
    {
        openSettings();
        // Counts refused requests too, as the log holds what was received whatever the answer was.
        const auto sent = [this] { return m_standin.log(kPasswordPath).size(); };

        // A pair that fails a check sends nothing and keeps the fields.
        typeInto(QStringLiteral("newPassword"), QStringLiteral("12345678"));
        // Differs in the last digit only, and both are long enough, so the comparison is what
        // fails.
        typeInto(QStringLiteral("repeatedPassword"), QStringLiteral("12345679"));
        click(find(QStringLiteral("changePasswordButton")));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(QStringLiteral("passwordResult")),
                                  QStringLiteral("Введенные пароли не совпадают!"), 2000);
        QCOMPARE(textOf(QStringLiteral("newPassword")), QStringLiteral("12345678"));
        // The fields never show the password.
        QCOMPARE(find(QStringLiteral("newPassword"))->property("displayText").toString(),
                 QString(8, QChar(0x25cf)));

        // Refused by the service: the fields stay for another try.
        clear(QStringLiteral("repeatedPassword"));
        typeInto(QStringLiteral("repeatedPassword"), QStringLiteral("12345678"));
        // Fails one request only. The second click below sends the same fields again and gets
        // through.
        m_standin.control("POST", QStringLiteral("faults"),
                          {{"path", kPasswordPath}, {"status", 500}, {"times", 1}});
        click(find(QStringLiteral("changePasswordButton")));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(QStringLiteral("passwordResult")),
                                  QStringLiteral("Ошибка смены пароля."), 5000);
        QCOMPARE(textOf(QStringLiteral("newPassword")), QStringLiteral("12345678"));
        QCOMPARE(sent(), 1);

        click(find(QStringLiteral("changePasswordButton")));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(QStringLiteral("passwordResult")),
                                  QStringLiteral("Пароль успешно изменен!"), 5000);
        // Only success empties the fields; after both failures above they kept their text.
        QCOMPARE(textOf(QStringLiteral("newPassword")), QString());
        QCOMPARE(textOf(QStringLiteral("repeatedPassword")), QString());
        QCOMPARE(sent(), 2);
        const QJsonObject body =
            QJsonDocument::fromJson(
                m_standin.log(kPasswordPath).last()[QStringLiteral("body")].toString().toUtf8())
                .object();
        // The whole object is compared, so the request carries the new password and nothing else,
        // not even the repeated one.
        QCOMPARE(body, (QJsonObject{{"password", "12345678"}}));
        // The new password signs in.
        const auto login = m_standin.postJson(QStringLiteral("/api/app2/auth/login"),
                                              QJsonObject{{"username", "demo"}, {"password", "12345678"}});
        QVERIFY2(login.object().contains(QStringLiteral("accessToken")), login.body.constData());
    }

    void preferencesAreWrittenAndObeyed()
    {
        vokarin::test::DiscordPeer peer;
        const QString socket = m_runtime.filePath(QStringLiteral("discord-ipc-0"));
        // The peer has to listen before the client connects to the same socket path.
        QVERIFY(peer.listen(socket));
        QVERIFY(connected(m_app->host.discord.connectOnce(QStringLiteral("42"), {socket})));
        // One character counts as on.
        m_app->host.preferences.setValue(vokarin::Preferences::presenceDisabledKey, QStringLiteral("1"));
        openSettings();
        QCOMPARE(textOf(QStringLiteral("presenceValue")), QStringLiteral("Текущее значение: Включено"));
        QCOMPARE(textOf(QStringLiteral("presenceButton")), QStringLiteral("Выключить"));
        // Nothing has been stored for the skips yet, so this is the default.
        QCOMPARE(textOf(QStringLiteral("skipsValue")), QStringLiteral("Текущее значение: Проверенные"));

        // Counts only frames whose body has "args", which leaves out others such as the handshake.
        const auto activities = [&peer] {
            int count = 0;
            for (const auto &frame : std::as_const(peer.received))
                count += frame.body.contains(QStringLiteral("args")) ? 1 : 0;
            return count;
        };
        // Blocks until the update has run through, so that the counts below are taken after it.
        const auto update = [this] {
            QCoro::waitFor(
                services().presence.updatePresence(QStringLiteral("Смотрит"), QStringLiteral("тест")));
        };

        // A baseline, so that activities sent before the click do not matter.
        const int atStart = activities();
        click(find(QStringLiteral("presenceButton")));
        QCOMPARE(textOf(QStringLiteral("presenceValue")), QStringLiteral("Текущее значение: Выключено"));
        QCOMPARE(m_app->host.preferences.value(vokarin::Preferences::presenceDisabledKey).toString(),
                 QStringLiteral("true"));
        // Off, the last activity leaves the user's Discord profile at once.
        QTRY_COMPARE_WITH_TIMEOUT(activities(), atStart + 1, 3000);
        // With "pid" alone the frame carries no activity, which is how the one shown is cleared.
        QCOMPARE(peer.received.last().body.value(QStringLiteral("args")).toObject().keys(),
                 QStringList{QStringLiteral("pid")});
        const int before = activities();
        update();
        // Nothing is expected here, so there is no event to wait for; the delay gives a wrongly
        // sent frame time to arrive.
        QTest::qWait(300);
        QCOMPARE(activities(), before);

        click(find(QStringLiteral("presenceButton")));
        QCOMPARE(textOf(QStringLiteral("presenceButton")), QStringLiteral("Выключить"));
        // Switching back on stores an empty value, where switching off stored "true".
        QCOMPARE(m_app->host.preferences.value(vokarin::Preferences::presenceDisabledKey).toString(),
                 QString());
        update();
        // Exactly one more than before: the update made while it was off was dropped, not kept and
        // sent later.
        QTRY_COMPARE_WITH_TIMEOUT(activities(), before + 1, 3000);

        // "verified" is also the default, so it comes last. By then "none" is stored, and going
        // back to it is a real change that the text at the end confirms.
        const std::pair<const char *, const char *> choices[] = {
            {"skipsAll", "all"}, {"skipsNone", "none"}, {"skipsVerified", "verified"}};
        for (const auto &[button, stored] : choices) {
            click(find(QLatin1String(button)));
            QCOMPARE(m_app->host.preferences.value(vokarin::Preferences::skipsCategoryKey).toString(),
                     QLatin1String(stored));
            // Checked twice: the raw stored value and the one the client's own preferences service
            // reads from it.
            QCOMPARE(services().preferences.skipsCategory(), QLatin1String(stored));
        }
        QCOMPARE(textOf(QStringLiteral("skipsValue")), QStringLiteral("Текущее значение: Проверенные"));
    }
};

QTEST_MAIN(TestSettingsPage)
#include "tst_settingspage.moc"
