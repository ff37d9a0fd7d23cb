#pragma once

#include "apiclient.h"
#include "approotcontroller.h"
#include "cookiestore.h"
#include "hostbridge.h"

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace vokarin {

/// The login screen's state and its three ways in: the browser (the web site
/// signs the user in and comes back as a deep link), user name and password,
/// or a code sent by mail. It lives exactly as long as the screen.
class LoginController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(vokarin::ApiClient *api READ api WRITE setApi NOTIFY dependenciesChanged REQUIRED)
    Q_PROPERTY(
        vokarin::CookieStore *cookies READ cookies WRITE setCookies NOTIFY dependenciesChanged REQUIRED)
    Q_PROPERTY(vokarin::AppRootController *appController READ appController WRITE setAppController NOTIFY
                   dependenciesChanged REQUIRED)
    Q_PROPERTY(vokarin::HostBridge *bridge READ bridge WRITE setBridge NOTIFY dependenciesChanged REQUIRED)
    /// The web site that the browser login and the mail link point at; the
    /// build's own unless a caller says otherwise.
    Q_PROPERTY(QUrl webSiteUrl READ webSiteUrl WRITE setWebSiteUrl NOTIFY dependenciesChanged)

    Q_PROPERTY(QString mode READ mode NOTIFY modeChanged)
    /// The user name (password login) or the mail address (code login).
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    /// The password (password login) or the mail code (code login).
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool codeSent READ codeSent NOTIFY codeSentChanged)
    Q_PROPERTY(bool error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    static inline const QString modeBrowser = QStringLiteral("browser");
    static inline const QString modePassword = QStringLiteral("passwd");
    static inline const QString modeEmail = QStringLiteral("email");
    static inline const QString modeMenu = QStringLiteral("menu");

    explicit LoginController(QObject *parent = nullptr);

    ApiClient *api() const { return m_api; }
    void setApi(ApiClient *api);
    CookieStore *cookies() const { return m_cookies; }
    void setCookies(CookieStore *cookies);
    AppRootController *appController() const { return m_appController; }
    void setAppController(AppRootController *controller);
    HostBridge *bridge() const { return m_bridge; }
    void setBridge(HostBridge *bridge);
    QUrl webSiteUrl() const { return m_webSite; }
    void setWebSiteUrl(const QUrl &url);

    QString mode() const { return m_mode; }
    QString name() const { return m_name; }
    void setName(const QString &name);
    QString password() const { return m_password; }
    void setPassword(const QString &password);
    bool codeSent() const { return m_codeSent; }
    bool error() const { return m_error; }
    bool busy() const { return m_busy; }

    /// Only the "menu" mode's buttons change the mode; texts and the error
    /// line stay as they are.
    Q_INVOKABLE void setMode(const QString &mode);
    Q_INVOKABLE void openBrowser();
    Q_INVOKABLE void loginWithPassword();
    /// The mail form's one button: the code login once a code was sent,
    /// sending the code before that.
    Q_INVOKABLE void continueWithEmail();

    /// The code as the service expects it: the first "L", "l", "R" and "r"
    /// of the typed code removed, each at most once.
    [[nodiscard]] static QString stripMailCode(QString code);

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void dependenciesChanged();
    void modeChanged();
    void nameChanged();
    void passwordChanged();
    void codeSentChanged();
    void errorChanged();
    void busyChanged();

private:
    QCoro::Task<void> passwordLogin();
    QCoro::Task<void> sendMailCode();
    QCoro::Task<void> mailCodeLogin();
    /// Both logins answer a token pair; a complete pair starts the session.
    void acceptTokens(const QJsonValue &answer);

    void setCodeSent(bool value);
    void setError(bool value);
    void setBusy(bool value);

    QPointer<ApiClient> m_api;
    QPointer<CookieStore> m_cookies;
    QPointer<AppRootController> m_appController;
    QPointer<HostBridge> m_bridge;
    QUrl m_webSite;

    QString m_mode = modePassword;
    QString m_name;
    QString m_password;
    bool m_codeSent = false;
    bool m_error = false;
    bool m_busy = false;
};

} // namespace vokarin
