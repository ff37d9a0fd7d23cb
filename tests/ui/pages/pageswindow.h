#pragma once

// The catalogue pages in a real window (PagesHarness.qml) over one start of
// the client's services, each page with the controller the client's
// controllers make for it. Restarting keeps the data folder, so a second
// start reads what the first one wrote.

#include "framesdrawn.h"
#include "pagesfixture.h"
#include "ui/pages/picturenetwork.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

namespace pagestest {

inline void collect(QQuickItem *root, const QString &name, QList<QQuickItem *> &out)
{
    if (root->objectName() == name)
        out << root;
    for (QQuickItem *child : root->childItems())
        collect(child, name, out);
}

/// Every item under `root` with this object name, in tree order.
inline QList<QQuickItem *> items(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> out;
    if (root)
        collect(root, name, out);
    return out;
}

inline QQuickItem *item(QQuickItem *root, const QString &name)
{
    const auto all = items(root, name);
    return all.isEmpty() ? nullptr : all.first();
}

class PagesWindow {
public:
    explicit PagesWindow(QString dataFolder)
        : m_data(std::move(dataFolder))
    {
    }

    ~PagesWindow()
    {
        m_engine.reset();
        m_services.reset();
    }

    /// (Re)starts the client against `base`; check `window()` afterwards.
    void start(const QString &base)
    {
        m_engine.reset();
        // What a page started is not awaited and may still be running when a
        // test restarts; the client's services outlive it, so these do too.
        if (m_services)
            m_previous.push_back(std::move(m_services));
        m_services = std::make_unique<Services>(m_data, base);
        vokarin::StoreSingleton::setInstance(&m_services->app.store);
        m_pictures = std::make_unique<vokarin::PictureNetworkFactory>(m_services->app.settings.pictureCache);
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->setNetworkAccessManagerFactory(m_pictures.get());
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_engine->setInitialProperties(
            {{QStringLiteral("controllers"), QVariant::fromValue(&m_services->controllers)}});
        m_engine->load(QUrl::fromLocalFile(QStringLiteral(PAGES_TEST_DIR "/PagesHarness.qml")));
        m_window = m_engine->rootObjects().isEmpty()
                       ? nullptr
                       : qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
        if (m_window)
            (void)QTest::qWaitForWindowExposed(m_window);
    }

    QQuickWindow *window() const { return m_window; }
    QQuickItem *root() const { return m_window ? m_window->contentItem() : nullptr; }
    Services &services() const { return *m_services; }
    vokarin::Store &store() const { return m_services->app.store; }

    QQuickItem *find(const QString &name) const { return item(root(), name); }

    /// Clicks the middle of an item as it is drawn: a user sees only laid
    /// out frames, so the click waits for the next one (positioners place
    /// their items just before a frame).
    void click(QQuickItem *target) const
    {
        vokarin::test::FramesDrawn drawn(m_window);
        m_window->update();
        (void)drawn.wait(2000);
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
    }

    /// Every picture with an address under `name` items has loaded.
    bool picturesReady(const QString &name) const
    {
        const auto images = items(root(), name);
        if (images.isEmpty())
            return false;
        for (QQuickItem *i : images)
            if (!i->property("source").toUrl().isEmpty() && i->property("status").toInt() != 1) // Image.Ready
                return false;
        return true;
    }

    /// Saves the window as an artefact of the test run.
    bool screenshot(const QString &name) const
    {
        const QString dir = qEnvironmentVariable("VOKARIN_ARTEFACTS", QStringLiteral(PAGES_ARTEFACTS_DIR));
        QDir().mkpath(dir);
        return m_window->grabWindow().save(dir + QLatin1Char('/') + name);
    }

private:
    QString m_data;
    std::unique_ptr<Services> m_services;
    std::vector<std::unique_ptr<Services>> m_previous;
    std::unique_ptr<vokarin::PictureNetworkFactory> m_pictures;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
};

} // namespace pagestest
