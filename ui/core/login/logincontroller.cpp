/*
 * Runs the login screen: it opens the web site for a browser login, or signs in with a password or
 * a mailed code. The mail login takes two steps, and the code-sent flag decides which one
 * continueWithEmail() takes. Each request is a coroutine that raises the busy flag, posts, and
 * reports through setters that emit only on a real change. Both kinds of direct login end in
 * startSession(), which stores the tokens and has the user fetched.
 */
#include "logincontroller.h"

#include "apiclient.h"
#include "approotcontroller.h"
#include "cookiestore.h"
#include "hostbridge.h"
#include "vokarin/config.h"

#include <QJsonObject>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLogin, "vokarin.core.login")

namespace vokarin {

namespace {

// Only the outcome is logged: bodies of these requests and answers carry the
// password, the mail code or the tokens.
void logFailure(const char *what, const ApiResponse &response) {
    qCWarning(lcLogin).nospace() << what << " failed (status " << response.status << ")";
}

// The session is written and the user fetched even when the screen has gone
// meanwhile: the service has already opened the session.
void startSession(const QJsonValue &answer, CookieStore *cookies, AppRootController *appController) {
    // An answer that is not an object turns into an empty one here, and so ends in the
    // incomplete-pair branch below.
    const QJsonObject tokens = answer.toObject();
    const QString access = tokens.value(QStringLiteral("accessToken")).toString();
    const QString refresh = tokens.value(QStringLiteral("refreshToken")).toString();
    if (access.isEmpty() || refresh.isEmpty()) {
        qCInfo(lcLogin) << "login answer without a complete token pair; staying on the login screen";
        return;
    }
    if (!cookies) {
        qCWarning(lcLogin) << "no cookie store: the new session cannot be kept";
        return;
    }
    // Written before getUserInfo(), whose request belongs to the new session. Without an app
    // controller the tokens are still kept.
    SessionCookies::writePair(*cookies, access, refresh);
    if (appController)
        appController->getUserInfo();
}

} // namespace

LoginController::LoginController(QObject *parent)
    : QObject(parent)
    , m_webSite(QUrl(QString::fromUtf8(config::webSiteUrl))) {}

void LoginController::setApi(ApiClient *api) {
    if (m_api == api)
        return;
    m_api = api;
    // The API, cookies, app controller, bridge and web address share this one signal, so a change
    // to one makes bindings on all of them read again.
    Q_EMIT dependenciesChanged();
}

void LoginController::setCookies(CookieStore *cookies) {
    if (m_cookies == cookies)
        return;
    m_cookies = cookies;
    Q_EMIT dependenciesChanged();
}

void LoginController::setAppController(AppRootController *controller) {
    if (m_appController == controller)
        return;
    m_appController = controller;
    Q_EMIT dependenciesChanged();
}

void LoginController::setBridge(HostBridge *bridge) {
    if (m_bridge == bridge)
        return;
    m_bridge = bridge;
    Q_EMIT dependenciesChanged();
}

void LoginController::setWebSiteUrl(const QUrl &url) {
    if (m_webSite == url)
        return;
    m_webSite = url;
    Q_EMIT dependenciesChanged();
}

// Runs once QML has set the initial properties, so the mode chosen here replaces one assigned in
// the declaration. Without a bridge the system is unknown and the password form is used.
void LoginController::componentComplete() {
    // Windows users are usually signed in to the web site in their browser.
    const QString initial =
        m_bridge && m_bridge->osType() == QLatin1String("windows") ? modeBrowser : modePassword;
    if (m_mode != initial) {
        m_mode = initial;
        Q_EMIT modeChanged();
    }
}

void LoginController::setMode(const QString &mode) {
    // An unknown name is logged and the current mode stays.
    if (mode != modeBrowser && mode != modePassword && mode != modeEmail && mode != modeMenu) {
        qCWarning(lcLogin) << "unknown login mode" << mode;
        return;
    }
    if (m_mode == mode)
        return;
    m_mode = mode;
    Q_EMIT modeChanged();
}

void LoginController::setName(const QString &name) {
    if (m_name == name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
}

void LoginController::setPassword(const QString &password) {
    if (m_password == password)
        return;
    m_password = password;
    Q_EMIT passwordChanged();
}

void LoginController::setCodeSent(bool value) {
    if (m_codeSent == value)
        return;
    m_codeSent = value;
    Q_EMIT codeSentChanged();
}

void LoginController::setError(bool value) {
    if (m_error == value)
        return;
    m_error = value;
    Q_EMIT errorChanged();
}

void LoginController::setBusy(bool value) {
    if (m_busy == value)
        return;
    m_busy = value;
    Q_EMIT busyChanged();
}

QString LoginController::stripMailCode(QString code) {
    // Takes out one occurrence of each letter, so "L482913R" becomes "482913" and a code typed as
    // plain digits passes unchanged. A second "L" would stay.
    for (const QChar letter : {QLatin1Char('L'), QLatin1Char('l'), QLatin1Char('R'), QLatin1Char('r')}) {
        const qsizetype at = code.indexOf(letter);
        if (at >= 0)
            code.remove(at, 1);
    }
    return code;
}

void LoginController::openBrowser() {
    if (!m_bridge)
        return;
    const QUrl target = m_webSite.resolved(QUrl(QStringLiteral("auth/goapp")));
    // The bridge answers with the reason for a refusal; an empty string counts as opened.
    const QString refused = m_bridge->openExternally(target.toString());
    if (!refused.isEmpty())
        qCWarning(lcLogin) << "the browser login could not be opened:" << refused;
}

void LoginController::loginWithPassword() {
    // The returned task is dropped on purpose of the plain call: the coroutine carries on by
    // itself and reports through the properties.
    passwordLogin();
}

void LoginController::continueWithEmail() {
    if (m_codeSent)
        mailCodeLogin();
    else
        sendMailCode();
}

QCoro::Task<void> LoginController::passwordLogin() {
    if (!m_api)
        co_return;
    setBusy(true);
    // The input is copied into the body before the wait, so typing during the request does not
    // change what was sent.
    const QJsonObject body{{QStringLiteral("username"), m_name}, {QStringLiteral("password"), m_password}};
    // The controller may be destroyed during the await, after which its members cannot be read.
    // These guarded copies live in the coroutine and turn null if their object goes away.
    QPointer<LoginController> self(this);
    QPointer<CookieStore> cookies = m_cookies;
    QPointer<AppRootController> appController = m_appController;
    const ApiResponse answer = co_await m_api->post(QStringLiteral("app2/auth/login"), body);
    if (answer.ok()) {
        if (self)
            setBusy(false);
        // Reached with or without the controller, which is why it gets the local copies and not
        // the members.
        startSession(answer.data, cookies, appController);
        co_return;
    }
    logFailure("password login", answer);
    if (!self)
        co_return;
    // A refused password login empties both fields, so the user starts over with the error shown.
    setBusy(false);
    setError(true);
    setName({});
    setPassword({});
}

QCoro::Task<void> LoginController::sendMailCode() {
    if (!m_api)
        co_return;
    setBusy(true);
    // Looks only for an "@"; whether the address exists is left to the service. A refused entry
    // stays in the field, and no request is sent.
    if (m_name.isEmpty() || !m_name.contains(QLatin1Char('@'))) {
        setError(true);
        setBusy(false);
        co_return;
    }
    // In the mail login the name field holds the address, and the password field later holds the
    // code.
    const QJsonObject body{
        {QStringLiteral("redirect"), m_webSite.resolved(QUrl(QStringLiteral("auth/email"))).toString()},
        {QStringLiteral("email"), m_name}};
    QPointer<LoginController> self(this);
    const ApiResponse answer = co_await m_api->post(QStringLiteral("app2/auth/email/send"), body);
    // No session has been opened yet, so nothing needs finishing once the controller is gone.
    if (!self)
        co_return;
    if (answer.ok()) {
        // From now on continueWithEmail() submits the code. The password field is emptied below
        // because the code is typed into it.
        setCodeSent(true);
        setError(false);
        setPassword({});
    } else {
        logFailure("sending the mail code", answer);
        setError(true);
        setName({});
        setPassword({});
    }
    // Cleared last, so whoever reacts to the end of the wait already sees the outcome.
    setBusy(false);
}

QCoro::Task<void> LoginController::mailCodeLogin() {
    if (!m_api)
        co_return;
    setBusy(true);
    const QJsonObject body{{QStringLiteral("code"), stripMailCode(m_password)}};
    QPointer<LoginController> self(this);
    QPointer<CookieStore> cookies = m_cookies;
    QPointer<AppRootController> appController = m_appController;
    const ApiResponse answer = co_await m_api->post(QStringLiteral("app2/auth/email/login"), body);
    if (answer.ok()) {
        if (self)
            setBusy(false);
        // The session is open on the service, so it is kept even if the controller has gone.
        startSession(answer.data, cookies, appController);
        co_return;
    }
    logFailure("mail code login", answer);
    if (!self)
        co_return;
    // Unlike after a failed password login, the address and the typed code stay, so the code can
    // be corrected and sent again.
    setError(true);
    setBusy(false);
}

} // namespace vokarin
