#pragma once

// The real client as the benchmarks drive it: composed as the program composes
// it (AppHarness: every service, the real Main.qml), signed in as the
// stand-in's demo user, the stand-in serving its generated media from a
// folder of the build tree. Pages are reached through the store, as the
// title bar's buttons reach them; episodes are played by a real pointer click
// on the anime page's episode row.

#include "apptestharness.h"
#include "procstat.h"
#include "signedinclient.h"
#include "standinprocess.h"
#include "ui/pages/player/playercontroller.h"
#include "ui/playback/playbackengine.h"
#include "ui/store/page.h"
#include "uidriver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace benchclient {

constexpr int waitMs = 30000;

/// Runs the event loop for `ms` without sleeping the thread.
inline void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

/// Waits until this process is at rest (a quarter second under 3 % of a
/// core, at most 10 s): a figure must not pay for the previous step's
/// teardown or a page's pictures still loading.
inline void settle()
{
    QElapsedTimer since;
    since.start();
    while (since.elapsed() < 10000) {
        const double before = benchproc::cpuSeconds(QStringLiteral("self")).value_or(0);
        QElapsedTimer stretch;
        stretch.start();
        spin(250);
        const double used = benchproc::cpuSeconds(QStringLiteral("self")).value_or(before) - before;
        if (100 * used / (double(stretch.nsecsElapsed()) / 1e9) < 3)
            return;
    }
}

class Client {
public:
    /// Starts the stand-in on the media in `mediaDir` (made there on the
    /// first run: minutes), opens the client signed in and finds the anime
    /// of `scenario`. An error text; empty on success.
    QString start(const QString &mediaDir, const QString &keychain,
                  const QString &scenario = QStringLiteral("uploads1080"))
    {
        QDir().mkpath(mediaDir);
        if (!m_standin.start({QStringLiteral("--media"), mediaDir, QStringLiteral("--media-duration"),
                              QStringLiteral("40")}))
            return QStringLiteral("the stand-in did not start: ") + m_standin.output();
        const QString complete = mediaDir + QStringLiteral("/complete");
        if (!QFile::exists(complete))
            std::fprintf(stderr, "the stand-in is generating its media in %s (minutes)...\n",
                         qPrintable(mediaDir));
        if (!QTest::qWaitFor([&] { return QFile::exists(complete); }, 600000))
            return QStringLiteral("the stand-in's media was not made");
        m_anime = m_standin.control("GET", QStringLiteral("scenarios"))
                      .object()
                      .value(scenario)
                      .toObject()
                      .value(QLatin1String("anime"))
                      .toDouble();
        if (m_anime <= 0)
            return QStringLiteral("the stand-in has no scenario \"%1\"").arg(scenario);
        m_app = std::make_unique<vokarin::test::AppHarness>(m_standin.base(), keychain);
        if (const QString error = vokarin::test::openSignedIn(*m_app, m_standin); !error.isEmpty())
            return error;
        m_window = m_app->window();
        return {};
    }

    [[nodiscard]] vokarin::Store &store() { return m_app->services().store; }
    [[nodiscard]] QQuickWindow *window() const { return m_window; }
    [[nodiscard]] double anime() const { return m_anime; }
    [[nodiscard]] QQuickItem *find(const QString &name) const
    {
        return vokarin::test::findItem(m_window->contentItem(), name);
    }
    [[nodiscard]] QQuickItem *playerPage() const { return find(QStringLiteral("playerPage")); }
    [[nodiscard]] vokarin::PlayerController *controller() const
    {
        QQuickItem *page = playerPage();
        return page ? page->property("controller").value<vokarin::PlayerController *>() : nullptr;
    }
    [[nodiscard]] vokarin::PlaybackEngine *engine() const
    {
        vokarin::PlayerController *c = controller();
        return c ? c->engine() : nullptr;
    }
    [[nodiscard]] double position() const { return engine() ? engine()->position() : -1; }

    /// The home page, the player page gone, at rest. False when it did not come.
    bool goHome()
    {
        store().navigate(vokarin::page::Index);
        const bool home =
            QTest::qWaitFor([&] { return !playerPage() && find(QStringLiteral("homePage")); }, waitMs);
        settle();
        return home;
    }

    /// The anime page of the scenario's anime, at rest, its row `index`
    /// drawn; that row, or null when it did not come.
    QQuickItem *openAnimePage(int index = 0)
    {
        store().navigate(vokarin::page::Anime, QJsonObject{{QStringLiteral("id"), m_anime}});
        QQuickItem *row = nullptr;
        const auto found = [&] {
            QQuickItem *list = find(QStringLiteral("episodeList"));
            if (!list || !list->isVisible())
                return false;
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row),
                                      Q_ARG(int, index));
            return row != nullptr;
        };
        if (!QTest::qWaitFor(found, waitMs))
            return nullptr;
        settle();
        // A user clicks what is on screen: wait for the frame that shows it.
        vokarin::test::FramesDrawn drawn(m_window);
        m_window->update();
        (void)drawn.wait(2000);
        return row;
    }

    /// Playing beyond `seconds` into the episode, not buffering.
    bool waitPlaying(double seconds)
    {
        return QTest::qWaitFor([&] { return position() > seconds && !engine()->buffering(); }, waitMs);
    }

private:
    standintest::Standin m_standin;
    std::unique_ptr<vokarin::test::AppHarness> m_app;
    QQuickWindow *m_window = nullptr;
    double m_anime = 0;
};

} // namespace benchclient
