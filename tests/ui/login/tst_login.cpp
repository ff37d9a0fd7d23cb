// The login screen in a real window against the real stand-in service,
// driven with the pointer and the keyboard: the three ways in, the error
// line, the mail code, and what reaches the service.

#include "apptestharness.h"
#include "services/api/apiclient.h"
#include "standinprocess.h"
#include "ui/login/logincontroller.h"
#include "ui/theme/fonts.h"
#include "uidriver.h"
#include "vokarin/config.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <memory>

#include "app/qmlmodules.h"

using namespace vokarin;
using vokarin::test::centreOf;
using vokarin::test::findItem;
using vokarin::test::shown;

class TestLogin : public QObject {
    Q_OBJECT

    standintest::Standin m_standin;
    QJsonObject m_demo; // the stand-in's demo account: username, password, email, mailCode, mailCodeSent
    std::unique_ptr<test::AppHarness> m_app;
    // This pointer and the three below are borrowed from m_app: set by open(), valid until
    // cleanup().
    Store *m_store = nullptr;
    CookieStore *m_cookies = nullptr;
    test::FakeHostBridge *m_bridge = nullptr;
    QQuickWindow *m_window = nullptr;

    // A missing key gives an empty string, not a failure.
    QString demo(const char *key) const { return m_demo.value(QLatin1String(key)).toString(); }
    QQuickItem *item(const QString &name) const { return findItem(m_window->contentItem(), name); }
    // Null once the login screen has gone, as after a successful sign-in, so callers may use it
    // only while the screen is up.
    LoginController *controller() const
    {
        QQuickItem *screen = item(QStringLiteral("loginScreen"));
        return screen ? screen->property("controller").value<LoginController *>() : nullptr;
    }
    // The named item is the whole field; the element that takes the text is reached through its
    // "input" property.
    QQuickItem *input(const QString &field) const
    {
        QQuickItem *column = item(field);
        return column ? column->property("input").value<QQuickItem *>() : nullptr;
    }
    // The field must exist, since the result of input() is used unchecked.
    QString shownText(const QString &field) const { return input(field)->property("text").toString(); }

    // A failed check returns from this helper only: the test is marked as failed, but its
    // remaining lines still run. The same holds for type(), chooseMode() and open().
    void click(const QString &name)
    {
        QQuickItem *target = item(name);
        QVERIFY2(shown(target), qPrintable(name));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centreOf(target));
    }
    void type(const QString &field, const QString &text)
    {
        QQuickItem *target = input(field);
        QVERIFY2(shown(target), qPrintable(field));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centreOf(target));
        // Keys go to whatever has the focus, so typing must wait until the click has moved it
        // here. Text already in the field is not cleared first.
        QTRY_VERIFY(target->hasActiveFocus());
        typeText(text);
    }
    // Key by key into whatever has the focus; the texts here are ASCII.
    void typeText(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(m_window, c.toLatin1());
    }
    // Every change of mode goes through the menu, so this works only from a form that shows the
    // link. The link itself is hidden while the menu is open.
    void chooseMode(const QString &menuButton)
    {
        click(QStringLiteral("otherMethodsLink"));
        QCOMPARE(controller()->mode(), QStringLiteral("menu"));
        QVERIFY(!shown(item(QStringLiteral("otherMethodsLink"))));
        click(menuButton);
    }
    // The body the service received for a path, as JSON.
    QList<QJsonObject> bodies(const QString &path)
    {
        // A body that is not a JSON object becomes an empty object, so the length of the list
        // still equals the number of logged requests.
        QList<QJsonObject> list;
        for (const QJsonValue &entry : m_standin.log(path))
            list << QJsonDocument::fromJson(entry[QStringLiteral("body")].toString().toUtf8()).object();
        return list;
    }
    // All three must be empty, so a session stored in part does not pass as no session.
    bool sessionCookiesEmpty() const
    {
        return m_cookies->value(SessionCookies::access).isEmpty() &&
               m_cookies->value(SessionCookies::refresh).isEmpty() &&
               m_cookies->value(SessionCookies::refreshTime).isEmpty();
    }

    // The whole client, as the program builds it, with nobody signed in.
    void open(const QString &os = QStringLiteral("linux"))
    {
        m_app = std::make_unique<test::AppHarness>(m_standin.base(), QStringLiteral("vokarin-test-login"));
        m_bridge = &m_app->host.bridge;
        // Set before the client opens, because the screen picks its first mode by the system.
        m_bridge->os = os;
        m_store = &m_app->services().store;
        m_cookies = &m_app->services().cookies;
        const QString error = m_app->open();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_window = m_app->window();
        // Without an active window no item gets active focus, and type() would wait in vain.
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        QVERIFY(controller());
        // The panel comes in 1.5 s after the screen, over 0.65 s.
        QQuickItem *panel = item(QStringLiteral("loginPanel"));
        QVERIFY(panel);
        // Zero here shows that the panel has not begun to come in. Waiting for 1 matters to every
        // later click, which is aimed at where an item is at that moment; the limit of 5 s leaves
        // room beyond the 2.15 s the entrance takes.
        QCOMPARE(panel->property("grow").toReal(), 0.0);
        QTRY_COMPARE_WITH_TIMEOUT(panel->property("grow").toReal(), 1.0, 5000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Loaded before any window exists, so that the text is laid out with the right fonts from
        // the start.
        QVERIFY(Fonts::load());
        QVERIFY2(m_standin.start(), qPrintable(m_standin.output()));
        m_demo = m_standin.control("GET", QStringLiteral("status"))
                     .object()
                     .value(QStringLiteral("demo"))
                     .toObject();
        // Since demo() turns missing values into empty strings, this catches a status answer
        // without the account before the tests type nothing into the fields.
        QVERIFY(!demo("mailCode").isEmpty());
    }

    // Runs before each data row too, so tests that expect exactly one request, or none, do not
    // count those of an earlier row.
    void init() { m_standin.reset(); }

    void cleanup()
    {
        // The next test starts without a session in the keychain.
        if (m_cookies)
            SessionCookies::clear(*m_cookies);
        // The borrowed pointers are dropped before m_app.reset() destroys what they point to.
        m_window = nullptr;
        m_bridge = nullptr;
        m_cookies = nullptr;
        m_store = nullptr;
        m_app.reset();
    }

    // One each of L, l, R and r is removed, wherever it stands, and upper and lower case count
    // separately. So "LL12R" loses one L and the R and gives "L12", while "LLllRRrr" loses one of
    // each and gives "LlRr".
    void stripMailCode_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        QTest::newRow("capital L first, capital R last") << "L123456R"
                                                         << "123456";
        QTest::newRow("a second capital L stays") << "LL12R"
                                                  << "L12";
        QTest::newRow("each of the four once") << "lLrR9"
                                               << "9";
        QTest::newRow("anywhere in the code") << "1R2l3"
                                              << "123";
        QTest::newRow("second of each stays") << "LLllRRrr"
                                              << "LlRr";
        QTest::newRow("none of them") << "123456"
                                      << "123456";
    }
    // The function is static and needs no client, so open() is not called.
    void stripMailCode()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        QCOMPARE(LoginController::stripMailCode(typed), sent);
    }

    // The logo, drawn at 0.3 of its 216 × 133 grid, pulses without end.
    void logoPulses()
    {
        open();
        QQuickItem *logo = item(QStringLiteral("logo"));
        QVERIFY(shown(logo));
        // That is 64.8 by 39.9 px: the size stays fractional and is not rounded to whole pixels.
        QCOMPARE(logo->width(), 216 * 0.3);
        QCOMPARE(logo->height(), 133 * 0.3);
        // Two periods of it: both peaks and the rest reached each time, in
        // steps of about a pixel (each step is a frame of the window), not at
        // every frame the display could show.
        QList<double> seen;
        // One entry per change of scale, not per unit of time, so the length of the list is the
        // number of steps drawn. The 3 s wait covers two periods of 1.5 s.
        connect(logo, &QQuickItem::scaleChanged, this, [&seen, logo] { seen << logo->scale(); });
        QTest::qWait(3000);
        // The receiver outlives this function but the list does not, so the connection must end
        // before the list goes out of scope.
        disconnect(logo, &QQuickItem::scaleChanged, this, nullptr);
        QVERIFY2(seen.size() > 20, qPrintable(QString::number(seen.size())));
        // 3 s at 60 frames a second are 180 frames, and two thirds of them are 120; a pulse that
        // changed at every frame would exceed this.
        QVERIFY2(seen.size() < 3 * 60 * 2 / 3, qPrintable(QString::number(seen.size())));
        int peaks = 0;
        for (qsizetype i = 1; i + 1 < seen.size(); ++i) {
            // Strictly above the step before but only at least equal to the one after, so a flat
            // top counts once: in 1.13, 1.15, 1.15, 1.13 only the first 1.15 is a peak. The 1.14
            // floor ignores small wobbles lower down.
            if (seen[i] > 1.14 && seen[i] > seen[i - 1] && seen[i] >= seen[i + 1])
                ++peaks;
        }
        QCOMPARE(peaks, 2);
        // An exact comparison: the scale must return to precisely 1.0, not just near it, at least
        // twice.
        QVERIFY(std::count(seen.cbegin(), seen.cend(), 1.0) >= 2);
        for (double scale : seen)
            QVERIFY2(scale >= 1 && scale < 1.16, qPrintable(QString::number(scale)));
    }

    // Only Windows starts with the browser way; the Linux row starts with the password form.
    void firstModeFollowsTheSystem_data()
    {
        QTest::addColumn<QString>("os");
        QTest::addColumn<QString>("mode");
        QTest::newRow("windows") << "windows"
                                 << "browser";
        QTest::newRow("linux") << "linux"
                               << "passwd";
    }
    // The browser way only opens the web site's login page in the user's
    // browser, through the host's allowlisted opener; the screen stays.
    void firstModeFollowsTheSystem()
    {
        QFETCH(QString, os);
        QFETCH(QString, mode);
        open(os);
        QCOMPARE(controller()->mode(), mode);
        // The object name of each form ends in its mode, which ties the controller's state to what
        // is drawn.
        QVERIFY(shown(item(QStringLiteral("loginForm_") + mode)));
        // On the Windows row the browser form is already open; the other row has to reach it
        // through the menu, so both end with the same click.
        if (mode != QLatin1String("browser"))
            chooseMode(QStringLiteral("menuBrowser"));
        test::saveArtifact(m_window, QStringLiteral("login-browser"));
        click(QStringLiteral("browserButton"));
        // Compares the whole list, so a second opening of the page would fail as well.
        QCOMPARE(m_bridge->opened,
                 QStringList{QString::fromUtf8(config::webSiteUrl) + QStringLiteral("auth/goapp")});
        QCOMPARE(controller()->mode(), QStringLiteral("browser"));
        // The client does not wait for the browser: it is not busy, and no API request has gone
        // out.
        QVERIFY(!controller()->busy());
        QVERIFY(m_standin.log(QStringLiteral("/api/")).isEmpty());
    }

    void passwordLogin_data()
    {
        QTest::addColumn<bool>("rightPassword");
        QTest::newRow("right password signs in") << true;
        QTest::newRow("wrong password: error, both fields emptied") << false;
    }
    void passwordLogin()
    {
        QFETCH(bool, rightPassword);
        open();
        const QString password = rightPassword ? demo("password") : QStringLiteral("not-the-password");
        type(QStringLiteral("usernameField"), demo("username"));
        type(QStringLiteral("passwordField"), password);
        QCOMPARE(shownText(QStringLiteral("passwordField")), password);
        // The "text" property still holds the real password; only "displayText" is masked, with
        // one U+25CF for each character.
        QCOMPARE(input(QStringLiteral("passwordField"))->property("displayText").toString(),
                 QString(password.size(), QChar(0x25CF))); // masked

        click(QStringLiteral("passwordLoginButton"));
        // Checked without polling: the click itself must make the controller busy and show the
        // loader, before the service's answer is handled.
        QVERIFY(controller()->busy());
        QVERIFY(shown(item(QStringLiteral("loginLoader"))));

        if (rightPassword) {
            // The user in the store is the sign of success here. The controller cannot be polled
            // on this path, because it disappears with the login screen.
            QTRY_COMPARE_WITH_TIMEOUT(m_store->userInfo()[QStringLiteral("username")].toString(),
                                      demo("username"), 10000);
            QVERIFY(!m_cookies->value(SessionCookies::access).isEmpty());
            QVERIFY(!m_cookies->value(SessionCookies::refresh).isEmpty());
            QVERIFY(!m_cookies->value(SessionCookies::refreshTime).isEmpty());
            QTRY_VERIFY(shown(item(QStringLiteral("sideNav"))));
            QCOMPARE(item(QStringLiteral("loginScreen")), nullptr);
        } else {
            // A failed attempt leaves the screen up, so the end of the busy state marks the moment
            // when the error and the emptied fields can be checked.
            QTRY_VERIFY_WITH_TIMEOUT(!controller()->busy(), 10000);
            QVERIFY(shown(item(QStringLiteral("loginError"))));
            QCOMPARE(item(QStringLiteral("loginError"))->property("text").toString(),
                     QStringLiteral("Ошибка авторизации. Проверьте данные"));
            QCOMPARE(shownText(QStringLiteral("usernameField")), QString());
            QCOMPARE(shownText(QStringLiteral("passwordField")), QString());
            QVERIFY(sessionCookiesEmpty());
            QVERIFY(m_store->userInfo().isNull());
            test::saveArtifact(m_window, QStringLiteral("login-passwd-error"));
        }
        // Both outcomes must have sent exactly one request. Comparing whole objects also rules out
        // extra keys in the body.
        const QList<QJsonObject> sent = bodies(QStringLiteral("/api/app2/auth/login"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first(), (QJsonObject{{QStringLiteral("username"), demo("username")},
                                            {QStringLiteral("password"), password}}));
    }

    // A code is asked for only for a text with "@"; the error line stays
    // until a code has been sent, and the typed code goes out without the
    // letters the mail adds.
    void mailCodeLogin()
    {
        open();
        chooseMode(QStringLiteral("menuEmail"));
        QVERIFY(!shown(item(QStringLiteral("mailCodeField"))));
        const QString email = demo("email");
        const qsizetype at = email.indexOf(QLatin1Char('@'));
        // There must be something before the "@", or the first attempt would type nothing.
        QVERIFY(at > 0);

        // The address is typed in two parts: for "a@b" the first try sends off "a", and "@b"
        // follows later.
        type(QStringLiteral("emailField"), email.left(at));
        click(QStringLiteral("emailContinueButton"));
        // At once, with nothing sent.
        QVERIFY(shown(item(QStringLiteral("loginEmailError"))));
        QVERIFY(!controller()->busy());
        QVERIFY(m_standin.log(QStringLiteral("/api/app2/auth/email/send")).isEmpty());

        // Typed without a new click: the focus is still in the field, and a click at its centre
        // could put the caret in the middle of the text instead of at its end.
        typeText(email.mid(at));
        QCOMPARE(shownText(QStringLiteral("emailField")), email);
        click(QStringLiteral("emailContinueButton"));
        // The code field appears only after the service has answered, hence the polling; the error
        // line from the first try must be gone by then.
        QTRY_VERIFY_WITH_TIMEOUT(shown(item(QStringLiteral("mailCodeField"))), 10000);
        QVERIFY(!shown(item(QStringLiteral("loginEmailError"))));
        QVERIFY(!controller()->busy());
        QCOMPARE(shownText(QStringLiteral("mailCodeField")), QString());
        const QJsonObject sendBody{{QStringLiteral("redirect"),
                                    QString::fromUtf8(config::webSiteUrl) + QStringLiteral("auth/email")},
                                   {QStringLiteral("email"), email}};
        QCOMPARE(bodies(QStringLiteral("/api/app2/auth/email/send")), QList<QJsonObject>{sendBody});
        test::saveArtifact(m_window, QStringLiteral("login-email-code"));

        // mailCode is what the user types, and mailCodeSent is what must reach the service once
        // the added letters are removed.
        type(QStringLiteral("mailCodeField"), demo("mailCode"));
        click(QStringLiteral("emailContinueButton"));
        QTRY_COMPARE_WITH_TIMEOUT(m_store->userInfo()[QStringLiteral("username")].toString(),
                                  demo("username"), 10000);
        QVERIFY(!m_cookies->value(SessionCookies::refresh).isEmpty());
        const QJsonObject loginBody{{QStringLiteral("code"), demo("mailCodeSent")}};
        QCOMPARE(bodies(QStringLiteral("/api/app2/auth/email/login")), QList<QJsonObject>{loginBody});
    }

    void wrongMailCodeKeepsTheTexts()
    {
        open();
        chooseMode(QStringLiteral("menuEmail"));
        type(QStringLiteral("emailField"), demo("email"));
        click(QStringLiteral("emailContinueButton"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(item(QStringLiteral("mailCodeField"))), 10000);
        type(QStringLiteral("mailCodeField"), QStringLiteral("L000000R"));
        click(QStringLiteral("emailContinueButton"));
        QTRY_VERIFY_WITH_TIMEOUT(!controller()->busy(), 10000);
        QVERIFY(shown(item(QStringLiteral("loginEmailError"))));
        QCOMPARE(shownText(QStringLiteral("emailField")), demo("email"));
        // Unlike the password form, a refusal leaves both texts in place, and the code keeps its L
        // and R: the letters are dropped from what is sent, not from the field.
        QCOMPARE(shownText(QStringLiteral("mailCodeField")), QStringLiteral("L000000R"));
        QVERIFY(m_store->userInfo().isNull());
    }

    // Half a token pair opens no session and shows nothing.
    void answerWithOnlyAnAccessToken()
    {
        // Makes the service answer the login with status 200 but without a refresh token. The id
        // in the reply confirms that the fault was accepted.
        const QJsonObject fault{
            {QStringLiteral("method"), QStringLiteral("POST")},
            {QStringLiteral("path"), QStringLiteral("/api/app2/auth/login")},
            {QStringLiteral("status"), 200},
            {QStringLiteral("body"), QJsonObject{{QStringLiteral("accessToken"), QStringLiteral("half")}}}};
        QVERIFY(m_standin.control("POST", QStringLiteral("faults"), fault)
                    .object()
                    .contains(QStringLiteral("id")));
        open();
        type(QStringLiteral("usernameField"), demo("username"));
        type(QStringLiteral("passwordField"), demo("password"));
        click(QStringLiteral("passwordLoginButton"));
        QTRY_VERIFY_WITH_TIMEOUT(!controller()->busy(), 10000);
        // The controller is also idle before the click, so the logged request is what proves that
        // the login was really tried.
        QCOMPARE(m_standin.log(QStringLiteral("/api/app2/auth/login")).size(), 1);
        QVERIFY(!controller()->error());
        QVERIFY(!shown(item(QStringLiteral("loginError"))));
        QVERIFY(sessionCookiesEmpty());
        QVERIFY(m_store->userInfo().isNull());
        QVERIFY(shown(item(QStringLiteral("loginScreen"))));
        // With half a pair the client does not even ask who the user is.
        QVERIFY(m_standin.log(QStringLiteral("/api/users/me")).isEmpty());
    }

    // Both texts and the error line survive a trip through the menu; the
    // user name shows in the e-mail field.
    // Vertical gaps of the form, as drawn: 25 px above and 20 px below the
    // sign-in button, 70 px above the small print.
    void spacing_data()
    {
        // Despite its name, the "mode" column holds the menu button that chooseMode() clicks, not
        // a value of controller()->mode().
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("upper");
        QTest::addColumn<QString>("lower");
        QTest::addColumn<int>("gap");
        QTest::newRow("browser: button, small print") << "menuBrowser"
                                                      << "browserButton"
                                                      << "loginSmallPrint" << 70;
        QTest::newRow("passwd: field, button") << "menuPassword"
                                               << "passwordField"
                                               << "passwordLoginButton" << 25;
        QTest::newRow("passwd: button, link") << "menuPassword"
                                              << "passwordLoginButton"
                                              << "otherMethodsLink" << 20;
        QTest::newRow("email: field, button") << "menuEmail"
                                              << "emailField"
                                              << "emailContinueButton" << 25;
        QTest::newRow("email: button, link") << "menuEmail"
                                             << "emailContinueButton"
                                             << "otherMethodsLink" << 20;
    }
    void spacing()
    {
        QFETCH(QString, mode);
        QFETCH(QString, upper);
        QFETCH(QString, lower);
        QFETCH(int, gap);
        open();
        chooseMode(mode);
        // A missing item gives -1000 rather than a crash, so the comparison below keeps polling.
        // With both missing the difference is 0, which no row expects.
        const auto edge = [this](const QString &name, bool bottom) {
            QQuickItem *i = item(name);
            return i ? i->mapToScene(QPointF(0, bottom ? i->height() : 0)).y() : -1000.0;
        };
        // The small print's gap is its top padding, part of the item.
        const auto measured = [&] {
            // An item without this property counts as 0. If the small print begins right at the
            // button's bottom edge with a top padding of 70, the result is 0 + 70 = 70.
            const double padding = item(lower) ? item(lower)->property("topPadding").toDouble() : 0;
            return qRound(edge(lower, false) + padding - edge(upper, true));
        };
        // Polled, as the layout may still be settling after the change of mode.
        QTRY_COMPARE(measured(), gap);
    }

    void switchingModesKeepsTextsAndError()
    {
        open();
        type(QStringLiteral("usernameField"), QStringLiteral("someone"));
        type(QStringLiteral("passwordField"), QStringLiteral("secret"));
        chooseMode(QStringLiteral("menuEmail"));
        // The user name and the e-mail field show one shared text, which is why the name turns up
        // here.
        QCOMPARE(shownText(QStringLiteral("emailField")), QStringLiteral("someone"));
        click(QStringLiteral("emailContinueButton")); // no "@": the error line
        QVERIFY(controller()->error());

        click(QStringLiteral("otherMethodsLink"));
        test::saveArtifact(m_window, QStringLiteral("login-menu"));
        click(QStringLiteral("menuPassword"));
        QCOMPARE(shownText(QStringLiteral("usernameField")), QStringLiteral("someone"));
        QCOMPARE(shownText(QStringLiteral("passwordField")), QStringLiteral("secret"));
        // The error was raised in the e-mail form, yet shows here in the password form's own line:
        // the state belongs to the controller, not to one form.
        QVERIFY(shown(item(QStringLiteral("loginError"))));
        // The text without "@" was refused locally, so the whole trip must have sent nothing.
        QVERIFY(m_standin.log(QStringLiteral("/api/")).isEmpty());
        test::saveArtifact(m_window, QStringLiteral("login-passwd"));
    }
};

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
