/*
 * Holds the state behind the settings page and passes its edits on to the services. A query change
 * rebuilds what `items` returns and hides the marks until a short timer shows them again. A
 * password change is checked locally, then sent by a coroutine that may finish after the page is
 * gone, so it reaches the page only through a guarded pointer. The presence switch and the skips
 * choice are read from the preferences at construction, then kept as copies that must change
 * together with the stored values.
 */
#include "ui/pages/settings/settingscontroller.h"

#include "platform/hostbridge.h"
#include "services/api/apiclient.h"
#include "services/preferences/preferences.h"
#include "services/presence/presenceupdater.h"
#include "ui/pages/settings/settingstext.h"
#include "ui/store/store.h"

#include <QJsonObject>
#include <QVariantMap>

namespace vokarin {

SettingsController::SettingsController(Store &store, Preferences &preferences, PresenceUpdater &presence,
                                       ApiClient &api, HostBridge &bridge, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_preferences(preferences)
    , m_presence(presence)
    , m_api(api)
    , m_presenceOn(!preferences.presenceDisabled())
    , m_skipsCategory(preferences.skipsCategory())
{
    const QString version = bridge.appVersion();
    // An empty version reads as "error", followed by the system type in brackets.
    m_versionLine = (version.isEmpty() ? QStringLiteral("error") : version) + QStringLiteral(" (") +
                    bridge.osType() + QLatin1Char(')');
    m_marksTimer.setSingleShot(true);
    m_marksTimer.setTimerType(Qt::PreciseTimer);
    m_marksTimer.setInterval(marksPauseMs);
    connect(&m_marksTimer, &QTimer::timeout, this, [this] { setMarksShown(true); });
    connect(&store, &Store::internetInfoChanged, this, &SettingsController::connectionLinesChanged);
}

void SettingsController::setQuery(const QString &text)
{
    // Lowered before the comparison, so going from "a" to "A" is no change and leaves the marks
    // alone. `settingsItemShown` also needs a lower case query.
    const QString query = text.toLower();
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT queryChanged();
    setMarksShown(false);
    // Starting a running timer restarts it, so during quick changes the marks stay hidden until
    // the pause has passed since the last one.
    m_marksTimer.start();
}

void SettingsController::setMarksShown(bool shown)
{
    if (shown == m_marksShown)
        return;
    m_marksShown = shown;
    Q_EMIT marksShownChanged();
}

QStringList SettingsController::connectionLines() const
{
    return vokarin::connectionLines(m_store.internetInfo());
}

QString SettingsController::skipsCategoryText() const
{
    return vokarin::skipsCategoryText(m_skipsCategory);
}

QVariantList SettingsController::items() const
{
    QVariantList list;
    // Items that don't match stay in the list with `shown` false, so an item's position doesn't
    // depend on the query.
    for (const QString &title : settingsTitles())
        list.append(QVariantMap{{QStringLiteral("title"), title},
                                {QStringLiteral("shown"), settingsItemShown(title, m_query)},
                                {QStringLiteral("pieces"), markedTitle(title, m_query)}});
    return list;
}

void SettingsController::changePassword(const QString &password, const QString &repeated)
{
    if (m_changingPassword)
        return;
    if (const QString problem = passwordProblem(password, repeated); !problem.isEmpty()) {
        setPasswordResult(problem);
        return;
    }
    // Set before the coroutine starts, because it runs at once up to its first suspension and
    // clears the flag itself when the answer is in. Until then further calls return at the top.
    m_changingPassword = true;
    Q_EMIT changingPasswordChanged();
    (void)sendPassword(QPointer<SettingsController>(this), m_api, password);
}

// Static, with the password taken by value: after the wait neither the page nor the caller's
// string need exist, and `self` is tested before anything of the page is touched.
QCoro::Task<void> SettingsController::sendPassword(QPointer<SettingsController> self, ApiClient &api,
                                                   QString password)
{
    const QJsonObject body{{QStringLiteral("password"), password}};
    const ApiResponse response = co_await api.post(QStringLiteral("app2/users/update/password"), body);
    if (!self)
        co_return;
    self->m_changingPassword = false;
    Q_EMIT self->changingPasswordChanged();
    if (response.ok()) {
        self->setPasswordResult(QStringLiteral("Пароль успешно изменен!"));
        Q_EMIT self->passwordChanged();
    } else {
        self->setPasswordResult(QStringLiteral("Ошибка смены пароля."));
    }
}

void SettingsController::setPasswordResult(const QString &text)
{
    // The same text again still counts as a new result.
    m_passwordResult = text;
    Q_EMIT passwordResultChanged();
}

void SettingsController::togglePresence()
{
    m_presenceOn = !m_presenceOn;
    m_preferences.setPresenceDisabled(!m_presenceOn);
    // The preference first: an update asked for from now on sends nothing,
    // so none can follow the clearing.
    if (!m_presenceOn)
        (void)m_presence.clearPresence();
    Q_EMIT presenceOnChanged();
}

void SettingsController::setSkipsCategory(const QString &category)
{
    // The copy is read back from the preferences and not taken from the argument, so the text
    // shown follows what they report as stored.
    m_preferences.setSkipsCategory(category);
    m_skipsCategory = m_preferences.skipsCategory();
    Q_EMIT skipsCategoryChanged();
}

} // namespace vokarin
