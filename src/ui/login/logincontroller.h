#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace vokarin {

class ApiClient;
class CookieStore;
class CurrentUser;
class HostBridge;

/// The login screen's state and its three ways in: the browser (the web site
/// signs the user in and comes back as a deep link), user name and password,
/// or a code sent by mail. It lives exactly as long as the screen.
class LoginController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application for each login screen")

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

    /// `webSite` is where the browser login and the mail link point. The
    /// services outlive this object: a login answered after the screen has
    /// gone still opens the session.
    LoginController(ApiClient &api, CookieStore &cookies, CurrentUser &user, HostBridge &bridge, QUrl webSite,
                    QObject *parent = nullptr);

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

Q_SIGNALS:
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

    void setCodeSent(bool value);
    void setError(bool value);
    void setBusy(bool value);

    ApiClient &m_api;
    CookieStore &m_cookies;
    CurrentUser &m_user;
    HostBridge &m_bridge;
    const QUrl m_webSite;

    QString m_mode;
    QString m_name;
    QString m_password;
    bool m_codeSent = false;
    bool m_error = false;
    bool m_busy = false;
};

} // namespace vokarin
