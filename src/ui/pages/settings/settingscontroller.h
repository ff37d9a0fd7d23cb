#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vokarin {

class ApiClient;
class HostBridge;
class Preferences;
class PresenceUpdater;
class Store;

/// The settings page: the search over its items, the version and connection
/// lines, the password change, and the two preferences it edits. Lives as
/// long as one showing of the page.
class SettingsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application's controllers")
    /// Always lower case.
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    /// The items in page order: [{title, shown, pieces: [{text, marked}]}].
    Q_PROPERTY(QVariantList items READ items NOTIFY queryChanged)
    /// Off for 10 ms after each change of the query, so that the marks'
    /// entrance runs again.
    Q_PROPERTY(bool marksShown READ marksShown NOTIFY marksShownChanged)
    Q_PROPERTY(QString versionLine READ versionLine CONSTANT)
    Q_PROPERTY(QStringList connectionLines READ connectionLines NOTIFY connectionLinesChanged)
    Q_PROPERTY(QString passwordResult READ passwordResult NOTIFY passwordResultChanged)
    Q_PROPERTY(bool changingPassword READ changingPassword NOTIFY changingPasswordChanged)
    Q_PROPERTY(bool presenceOn READ presenceOn NOTIFY presenceOnChanged)
    /// "Никакие", "Проверенные", "Все", or empty for another stored value.
    Q_PROPERTY(QString skipsCategoryText READ skipsCategoryText NOTIFY skipsCategoryChanged)

public:
    static constexpr int marksPauseMs = 10;

    /// The services outlive this object and what it starts.
    SettingsController(Store &store, Preferences &preferences, PresenceUpdater &presence, ApiClient &api,
                       HostBridge &bridge, QObject *parent = nullptr);

    [[nodiscard]] QString query() const { return m_query; }
    void setQuery(const QString &text);
    [[nodiscard]] bool marksShown() const { return m_marksShown; }
    [[nodiscard]] QString versionLine() const { return m_versionLine; }
    [[nodiscard]] QStringList connectionLines() const;
    [[nodiscard]] QString passwordResult() const { return m_passwordResult; }
    [[nodiscard]] bool changingPassword() const { return m_changingPassword; }
    [[nodiscard]] bool presenceOn() const { return m_presenceOn; }
    [[nodiscard]] QString skipsCategoryText() const;

    [[nodiscard]] QVariantList items() const;

    /// The button "Сменить"; the fields are emptied on `passwordChanged`.
    Q_INVOKABLE void changePassword(const QString &password, const QString &repeated);
    /// Turned off, the presence also leaves the user's Discord profile.
    Q_INVOKABLE void togglePresence();
    /// "none", "verified" or "all".
    Q_INVOKABLE void setSkipsCategory(const QString &category);

Q_SIGNALS:
    void queryChanged();
    void marksShownChanged();
    void connectionLinesChanged();
    void passwordResultChanged();
    void changingPasswordChanged();
    void passwordChanged();
    void presenceOnChanged();
    void skipsCategoryChanged();

private:
    static QCoro::Task<void> sendPassword(QPointer<SettingsController> self, ApiClient &api,
                                          QString password);
    void setPasswordResult(const QString &text);
    void setMarksShown(bool shown);

    Store &m_store;
    Preferences &m_preferences;
    PresenceUpdater &m_presence;
    ApiClient &m_api;
    QString m_query;
    bool m_marksShown = true;
    QTimer m_marksTimer;
    QString m_versionLine;
    QString m_passwordResult;
    bool m_changingPassword = false;
    bool m_presenceOn;
    QString m_skipsCategory;
};

} // namespace vokarin
