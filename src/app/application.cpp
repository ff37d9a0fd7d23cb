/*
 * Builds the QML engine over the given services, loads the main window from the built-in resources
 * and then starts the session. The window stays null until a load succeeds, and starting comes
 * after that. QML works on plain pointers to the controllers and the root held here, so the engine
 * is torn down before them.
 */
#include "app/application.h"

#include "app/qmlmodules.h"
#include "app/services.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QUrl>

namespace vokarin {

Application::Application(AppServices &services)
    : m_services(services)
    , m_pictures(services.settings.pictureCache)
    , m_controllers(services)
    , m_root(services.store, services.cookies, services.currentUser, services.bridge, services.events)
    , m_engine(std::make_unique<QQmlApplicationEngine>())
{
    // Views read the application's state through the `Store` singleton.
    StoreSingleton::setInstance(&services.store);
    m_engine->setNetworkAccessManagerFactory(&m_pictures);
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
}

Application::~Application()
{
    m_engine.reset();
}

QString Application::load()
{
    QString errors;
    // The handler writes to a local string, so it must be disconnected before this method returns;
    // a later warning would otherwise write to a dead variable.
    QObject::connect(m_engine.get(), &QQmlApplicationEngine::warnings, m_engine.get(),
                     [&errors](const QList<QQmlError> &warnings) {
                         for (const QQmlError &e : warnings)
                             errors += e.toString() + QLatin1Char('\n');
                     });
    m_engine->setInitialProperties({{QStringLiteral("controllers"), QVariant::fromValue(&m_controllers)},
                                    {QStringLiteral("session"), QVariant::fromValue(&m_root)}});
    m_engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Vokarin/App/Main.qml")));
    const QList<QObject *> roots = m_engine->rootObjects();
    m_window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
    // Warnings after the load belong to the running interface, not to it.
    QObject::disconnect(m_engine.get(), &QQmlApplicationEngine::warnings, m_engine.get(), nullptr);
    // A root object that is not a window gives null without any warning, so the caller still gets
    // a reason.
    if (!m_window && errors.isEmpty())
        errors = QStringLiteral("the main window was not created");
    return m_window ? QString() : errors;
}

void Application::start()
{
    (void)m_root.start();
}

} // namespace vokarin
