/*
 * Runs the login screen's ways in: it opens the web site in the browser, or posts a password or
 * mail code and turns the answered tokens into session cookies. The mail way takes two requests,
 * and `m_codeSent` selects which one the form's button makes. The request coroutines may outlive
 * the screen, so after each await they touch the controller only through a checked QPointer. Both
 * token logins end in `startSession`, which works on the services alone.
 */
#include "ui/login/logincontroller.h"

#include "platform/hostbridge.h"
#include "services/api/apiclient.h"
#include "services/api/cookiestore.h"
#include "ui/account/currentuser.h"

#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcLogin, "vokarin.core.login")

namespace vokarin {

namespace {

// Only the outcome is logged: bodies of these requests and answers carry the
// password, the mail code or the tokens.
void logFailure(const char *what, const ApiResponse &response)
{
    qCWarning(lcLogin).nospace() << what << " failed (status " << response.status << ")";
}

// The session is written and the user fetched even when the screen has gone
// meanwhile: the service has already opened the session.
void startSession(const QJsonValue &answer, CookieStore &cookies, CurrentUser &user)
{
    const QJsonObject tokens = answer.toObject();
    const QString access = tokens.value(QStringLiteral("accessToken")).toString();
    const QString refresh = tokens.value(QStringLiteral("refreshToken")).toString();
    // An answer that is no object gives two empty texts and ends here as well, so half a session
    // is never written.
    if (access.isEmpty() || refresh.isEmpty()) {
        qCInfo(lcLogin) << "login answer without a complete token pair; staying on the login screen";
        return;
    }
    // The cookies come before the load, whose user request is meant for the new session. The load
    // is not awaited; it runs on by itself.
    SessionCookies::writePair(cookies, access, refresh);
    user.load();
}

} // namespace

LoginController::LoginController(ApiClient &api, CookieStore &cookies, CurrentUser &user, HostBridge &bridge,
                                 QUrl webSite, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_cookies(cookies)
    , m_user(user)
    , m_bridge(bridge)
    , m_webSite(std::move(webSite))
    // Windows users are usually signed in to the web site in their browser.
    , m_mode(bridge.osType() == QLatin1String("windows") ? modeBrowser : modePassword)
{
}

void LoginController::setMode(const QString &mode)
{
    if (mode != modeBrowser && mode != modePassword && mode != modeEmail && mode != modeMenu) {
        qCWarning(lcLogin) << "unknown login mode" << mode;
        return;
    }
    if (m_mode == mode)
        return;
    m_mode = mode;
    Q_EMIT modeChanged();
}

void LoginController::setName(const QString &name)
{
    // Unchanged values emit nothing, which keeps a two-way binding with a text field from looping.
    if (m_name == name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
}

void LoginController::setPassword(const QString &password)
{
    if (m_password == password)
        return;
    m_password = password;
    Q_EMIT passwordChanged();
}

void LoginController::setCodeSent(bool value)
{
    if (m_codeSent == value)
        return;
    m_codeSent = value;
    Q_EMIT codeSentChanged();
}

void LoginController::setError(bool value)
{
    if (m_error == value)
        return;
    m_error = value;
    Q_EMIT errorChanged();
}

void LoginController::setBusy(bool value)
{
    if (m_busy == value)
        return;
    m_busy = value;
    Q_EMIT busyChanged();
}

QString LoginController::stripMailCode(QString code)
{
    // Case matters and each letter goes once: "LR12l3r4" becomes "1234", but "L12L3" becomes
    // "12L3".
    for (const QChar letter : {QLatin1Char('L'), QLatin1Char('l'), QLatin1Char('R'), QLatin1Char('r')}) {
        const qsizetype at = code.indexOf(letter);
        if (at >= 0)
            code.remove(at, 1);
    }
    return code;
}

void LoginController::openBrowser()
{
    // Resolving replaces what follows the last slash of the base path: "/site/" leads to
    // "/site/auth/goapp", but "/site" to "/auth/goapp".
    const QUrl target = m_webSite.resolved(QUrl(QStringLiteral("auth/goapp")));
    const QString refused = m_bridge.openExternally(target.toString());
    if (!refused.isEmpty())
        qCWarning(lcLogin) << "the browser login could not be opened:" << refused;
}

void LoginController::loginWithPassword()
{
    // The coroutine starts at once and survives its dropped task, so `busy` is already set when
    // this returns.
    passwordLogin();
}

void LoginController::continueWithEmail()
{
    if (m_codeSent)
        mailCodeLogin();
    else
        sendMailCode();
}

QCoro::Task<void> LoginController::passwordLogin()
{
    setBusy(true);
    const QJsonObject body{{QStringLiteral("username"), m_name}, {QStringLiteral("password"), m_password}};
    QPointer<LoginController> self(this);
    // Taken before the await, since the members cannot be reached once the screen is gone; the
    // services themselves live longer.
    CookieStore &cookies = m_cookies;
    CurrentUser &user = m_user;
    const ApiResponse answer = co_await m_api.post(QStringLiteral("app2/auth/login"), body);
    if (answer.ok()) {
        if (self)
            setBusy(false);
        startSession(answer.data, cookies, user);
        co_return;
    }
    logFailure("password login", answer);
    if (!self)
        co_return;
    setBusy(false);
    setError(true);
    setName({});
    setPassword({});
}

QCoro::Task<void> LoginController::sendMailCode()
{
    setBusy(true);
    // Only the "@" is checked here; without one no request is sent.
    if (m_name.isEmpty() || !m_name.contains(QLatin1Char('@'))) {
        setError(true);
        setBusy(false);
        co_return;
    }
    const QJsonObject body{
        {QStringLiteral("redirect"), m_webSite.resolved(QUrl(QStringLiteral("auth/email"))).toString()},
        {QStringLiteral("email"), m_name}};
    QPointer<LoginController> self(this);
    const ApiResponse answer = co_await m_api.post(QStringLiteral("app2/auth/email/send"), body);
    if (!self)
        co_return;
    if (answer.ok()) {
        setCodeSent(true);
        setError(false);
        // The same field now takes the mail code, so a password typed earlier must not be left in
        // it.
        setPassword({});
    } else {
        logFailure("sending the mail code", answer);
        setError(true);
        setName({});
        setPassword({});
    }
    setBusy(false);
}

QCoro::Task<void> LoginController::mailCodeLogin()
{
    setBusy(true);
    // In this mode `m_password` holds the typed mail code.
    const QJsonObject body{{QStringLiteral("code"), stripMailCode(m_password)}};
    QPointer<LoginController> self(this);
    CookieStore &cookies = m_cookies;
    CurrentUser &user = m_user;
    const ApiResponse answer = co_await m_api.post(QStringLiteral("app2/auth/email/login"), body);
    if (answer.ok()) {
        if (self)
            setBusy(false);
        startSession(answer.data, cookies, user);
        co_return;
    }
    logFailure("mail code login", answer);
    if (!self)
        co_return;
    // Unlike a failed password login, the fields are kept: the user can correct the code, and the
    // button still tries the code login.
    setError(true);
    setBusy(false);
}

} // namespace vokarin
