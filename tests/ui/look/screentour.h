#pragma once

// One run of the real client through every screen, drawn by whichever
// renderer the process was given, each screen saved as it shows once it is
// still: its picture, and where on it lie what the comparison leaves out.

#include "apptestharness.h"
#include "framesdrawn.h"
#include "ui/store/page.h"
#include "uidriver.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QStyleHints>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace looktest {

/// Why crisp text is left out of the comparison (written beside each of its
/// regions, beside the screen's picture).
inline const QString kText = QStringLiteral(
    "text: OpenGL draws glyphs from distance fields, the software renderer from hinted outlines");

/// Why the timeline's buffered reach is left out.
inline const QString kBufferReach = QStringLiteral(
    "buffered reach: told as each fragment starts loading, so it varies with each run's speed");

/// Where the pointer rests while a screen is saved: over the page's empty
/// bottom-right corner, hovering nothing.
inline const QPoint kRestingPointer(1010, 640);

class ScreenTour {
public:
    struct Account {
        QString user;
        QString password;
    };

    /// Saves into `folder`, against the service at `base`, drawn with `api`;
    /// `anime` is the anime page shown, whose first episode the player plays.
    ScreenTour(QString folder, const QString &base, QSGRendererInterface::GraphicsApi api, double anime,
               Account account)
        : m_folder(std::move(folder))
        , m_api(api)
        , m_anime(anime)
        , m_account(std::move(account))
        , m_app(base,
                QStringLiteral("vokarin-test-look-") + QString::number(QCoreApplication::applicationPid()))
    {
        // Posters come through the relay, which the stand-in plays too.
        m_app.settings.webSite = base + QStringLiteral("/web/");
        m_app.settings.corsRelay = base + QStringLiteral("/relay/");
        m_app.settings.mirror4k = base + QStringLiteral("/4k");
    }

    /// Every screen in turn; empty when all were saved, else what went wrong.
    QString run()
    {
        // A text cursor that blinks would keep the window drawing.
        QGuiApplication::styleHints()->setCursorFlashTime(0);
        // The first failure ends the run, since later steps build on the session and window the
        // earlier ones left. The step's name only labels the failure and its picture; the names of
        // good pictures are chosen inside the steps, two of which save a second one.
        for (const auto &[name, show] : steps()) {
            if (const QString error = show(); !error.isEmpty()) {
                // What the screen showed instead, to look at.
                if (m_window)
                    m_window->screen()
                        ->grabWindow(m_window->winId())
                        .save(m_folder + QLatin1Char('/') + name + QStringLiteral("-failed.png"));
                return name + QStringLiteral(": ") + error;
            }
        }
        return {};
    }

    /// Set when the window could not draw with the renderer it was given.
    [[nodiscard]] QString rendererError() const { return m_rendererError; }

private:
    using Step = std::pair<QString, std::function<QString()>>;

    // Needs m_window, so it may only be called once login() has opened the window. A null result
    // means that no such item exists yet, which the waits below use as their condition.
    QQuickItem *find(const QString &name) const
    {
        return vokarin::test::findItem(m_window->contentItem(), name);
    }
    vokarin::Store &store() { return m_app.services().store; }

    std::vector<Step> steps()
    {
        return {
            {QStringLiteral("login"), [this] { return login(); }},
            {QStringLiteral("home"), [this] { return home(); }},
            {QStringLiteral("anime"), [this] { return anime(); }},
            {QStringLiteral("search"), [this] { return search(); }},
            {QStringLiteral("library"), [this] { return library(); }},
            {QStringLiteral("friends"), [this] { return friends(); }},
            {QStringLiteral("profile"), [this] { return profile(); }},
            {QStringLiteral("settings"), [this] { return settings(); }},
            {QStringLiteral("player"), [this] { return player(); }},
        };
    }

    // Events keep being processed while the condition is polled, so the client goes on loading and
    // animating. A false result means the time ran out.
    static bool waitFor(const std::function<bool()> &condition, int ms = 15000)
    {
        return QTest::qWaitFor(condition, ms);
    }

    // A picture still on its way, or a loader turning, under `root`.
    static bool busy(QQuickItem *root)
    {
        // An item hidden by itself or by a parent reports itself not visible, so a whole hidden
        // branch is passed over and a picture loading there holds nothing up.
        if (!root->isVisible())
            return false;
        if (root->inherits("QQuickImageBase") && root->property("status").toInt() == 2) // Image.Loading
            return true;
        // A type written in QML gets a class name with a generated suffix, as in
        // LoaderRing_QMLTYPE_12, so the name is searched for and not compared whole.
        if (QString::fromLatin1(root->metaObject()->className()).contains(QLatin1String("LoaderRing")))
            return true;
        const auto children = root->childItems();
        return std::any_of(children.cbegin(), children.cend(), busy);
    }

    // The window has drawn its last change: nothing loads, and no frame came
    // for half a second.
    bool still()
    {
        // Loading has to end first: a picture waiting for the network draws no frames, and half a
        // quiet second would pass for rest.
        if (!waitFor([this] { return !busy(m_window->contentItem()); }))
            return false;
        vokarin::test::FramesDrawn frames(m_window);
        // Each frame starts the half second over. Forty rounds of at most 500 ms bound the wait to
        // about 20 seconds, so a screen with an endless animation fails here instead of hanging
        // the run.
        for (int i = 0; i < 40; ++i) {
            if (!frames.wait(500))
                return true;
            frames.clear();
        }
        return false;
    }

    // A click leaves the pointer on its target, where a hover effect would end up in the picture.
    // The position is relative to the window.
    void restPointer() { QTest::mouseMove(m_window, kRestingPointer); }

    void click(const QQuickItem *target) { vokarin::test::clickDrawn(m_window, target); }

    // The screen as it shows, and the regions the comparison leaves out.
    QString save(const QString &name)
    {
        restPointer();
        if (!still())
            return QStringLiteral("the screen never came to rest");
        // As the window system shows it: what the user sees. (A grab of the
        // window's scene draws it once more, by a path of its own.)
        const QImage image = m_window->screen()->grabWindow(m_window->winId()).toImage();
        if (image.isNull() || !image.save(m_folder + QLatin1Char('/') + name + QStringLiteral(".png")))
            return QStringLiteral("the screen could not be saved");
        QJsonArray leftOut;
        collectText(m_window->contentItem(), 1, leftOut);
        collectBufferReach(leftOut);
        QFile file(m_folder + QLatin1Char('/') + name + QStringLiteral(".json"));
        if (!file.open(QIODevice::WriteOnly))
            return QStringLiteral("the screen's regions could not be saved");
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("leftOut"), leftOut}}).toJson());
        return {};
    }

    // Where text is drawn crisp: every shown text item not drawn through a
    // layer's effect (a blur hides its glyphs' rasterising).
    static void collectText(QQuickItem *item, qreal opacity, QJsonArray &out)
    {
        if (!item->isVisible())
            return;
        // An item's opacity is its own only, so the product is carried down the tree: a text at
        // 1.0 inside a parent at 0 multiplies to 0 and is not listed, nor is anything below that
        // parent.
        opacity *= item->opacity();
        if (opacity <= 0)
            return;
        // All three must hold: a layer object, enabled, with an effect set. The return drops the
        // children too, so text beneath such an effect stays part of the comparison. A layer
        // without an effect does not stop the walk.
        if (QObject *layer = item->property("layer").value<QObject *>();
            layer && layer->property("enabled").toBool() && layer->property("effect").value<QObject *>())
            return;
        // The classes are matched by name, which needs no private Qt Quick headers; types derived
        // from them match as well.
        const bool text = item->inherits("QQuickText") || item->inherits("QQuickTextInput") ||
                          item->inherits("QQuickTextEdit");
        if (text && !item->property("text").toString().isEmpty()) {
            // A text wider than its item overflows by its alignment.
            const qreal contentWidth = item->property("contentWidth").toReal();
            const qreal contentHeight = item->property("contentHeight").toReal();
            // The larger of item and content is taken each way, so glyphs that run past their item
            // are still covered.
            QRectF area(0, 0, std::max(item->width(), contentWidth), std::max(item->height(), contentHeight));
            const int align = item->property("effectiveHorizontalAlignment").toInt();
            // With an item 100 wide and content 140 wide, centred text starts at -20 and
            // right-aligned text at -40; left-aligned text keeps 0 and runs out to 140. The
            // effective alignment is read because layout mirroring can swap left and right.
            if (contentWidth > item->width()) {
                if (align == Qt::AlignHCenter)
                    area.moveLeft((item->width() - contentWidth) / 2);
                else if (align == Qt::AlignRight)
                    area.moveLeft(item->width() - contentWidth);
            }
            // Rounds outwards, so pixels that are only partly covered are left out too: a text
            // from 10.4 to 20.2 gives x 10 and width 11. These are scene coordinates, which match
            // the picture's pixels at a device pixel ratio of 1.
            const QRect r = item->mapRectToScene(area).toAlignedRect();
            out.append(
                QJsonObject{{QStringLiteral("why"), kText},
                            {QStringLiteral("rect"), QJsonArray{r.x(), r.y(), r.width(), r.height()}}});
        }
        // Text items are descended into as well, since they can have children of their own.
        for (QQuickItem *child : item->childItems())
            collectText(child, opacity, out);
    }

    // How far the timeline shows the episode buffered: it is told as each
    // fragment starts loading, at the buffer's end at that moment, so where
    // it stops varies with how fast each run read (with libmpv 0.40 it
    // stopped 0.05 % short of the end here, and some pixels short in one of
    // two runs on a slower machine). Left out from the knob's right
    // edge to the bar's end; the played part and the knob are compared.
    void collectBufferReach(QJsonArray &out) const
    {
        const QQuickItem *buffered = find(QStringLiteral("bufferedPart"));
        const QQuickItem *knob = find(QStringLiteral("knob"));
        if (!buffered || !knob || !buffered->isVisible())
            return;
        const QQuickItem *bar = buffered->parentItem();
        const QRectF reach = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
        const qreal from = knob->mapRectToScene(QRectF(0, 0, knob->width(), knob->height())).right();
        const QRect r = QRectF(QPointF(from, reach.top()), reach.bottomRight()).toAlignedRect();
        out.append(QJsonObject{{QStringLiteral("why"), kBufferReach},
                               {QStringLiteral("rect"), QJsonArray{r.x(), r.y(), r.width(), r.height()}}});
    }

    QString login()
    {
        // Qt ends the process on a scene graph error that nobody listens for; with this handler
        // the message is kept instead. The window is the context object, so the handler runs on
        // the window's thread even if the error is raised on the render thread.
        if (const QString error = m_app.open([this](QQuickWindow &window) {
                QObject::connect(&window, &QQuickWindow::sceneGraphError, &window,
                                 [this](QQuickWindow::SceneGraphError, const QString &message) {
                                     m_rendererError = message;
                                 });
            });
            !error.isEmpty())
            return error;
        m_window = m_app.window();
        // Qt Quick may settle on another renderer than the one requested, and the run would then
        // picture the wrong one. The error is returned as well as stored, so run() stops at its
        // first step.
        if (m_window->rendererInterface()->graphicsApi() != m_api)
            m_rendererError = QStringLiteral("the window draws with another renderer than the one asked for");
        if (!m_rendererError.isEmpty())
            return m_rendererError;
        QQuickItem *panel = find(QStringLiteral("loginPanel"));
        // An exact comparison with 1.0 works because a finished animation sets its end value
        // itself; anything less means the panel is still growing.
        if (!panel || !waitFor([panel] { return panel->property("grow").toReal() == 1.0; }, 5000))
            return QStringLiteral("the login form never grew in");
        // The logo at rest: its pulse is a clock the two runs do not share.
        find(QStringLiteral("logo"))->setProperty("pulsing", false);
        return save(QStringLiteral("login"));
    }

    // The named item is the field as a whole; its "input" property holds the item that takes the
    // keys. Focus is awaited before typing, because keys go to whichever item has focus at that
    // moment.
    QString type(const QString &field, const QString &text)
    {
        QQuickItem *column = find(field);
        auto *input = column ? column->property("input").value<QQuickItem *>() : nullptr;
        if (!input)
            return QStringLiteral("no field ") + field;
        click(input);
        if (!waitFor([input] { return input->hasActiveFocus(); }, 5000))
            return QStringLiteral("the field ") + field + QStringLiteral(" took no focus");
        vokarin::test::typeText(m_window, text);
        return {};
    }

    QString home()
    {
        for (const auto &[field, text] : {std::pair{QStringLiteral("usernameField"), m_account.user},
                                          std::pair{QStringLiteral("passwordField"), m_account.password}})
            if (const QString error = type(field, text); !error.isEmpty())
                return error;
        click(find(QStringLiteral("passwordLoginButton")));
        // loadersSeen() grabs the window without going through save(), so the pointer has to be
        // moved off the button here.
        restPointer();
        // Must directly follow the sign-in click: the loaders show only until the blocks' answers
        // arrive, and waiting for the cards first would miss them.
        if (const QString error = loadersSeen(); !error.isEmpty())
            return error;
        if (!waitFor([this] {
                QQuickItem *page = find(QStringLiteral("homePage"));
                return page && cardsUnder(page) >= 6;
            }))
            return QStringLiteral("the home page never showed its cards");
        return save(QStringLiteral("home"));
    }

    // While the blocks load (the service answers them late), each block's
    // loader turns beside its title: how many of them are seen turning is
    // written down.
    QString loadersSeen()
    {
        QList<QQuickItem *> loaders;
        if (!waitFor([this, &loaders] {
                // The list is rebuilt at each poll, so it holds the loaders of the latest look
                // only. The size check also matters to all_of, which is true for an empty list.
                loaders.clear();
                collect(m_window->contentItem(), QStringLiteral("blockLoader"), loaders);
                return loaders.size() == 4 && std::all_of(loaders.cbegin(), loaders.cend(),
                                                          [](QQuickItem *l) { return l->isVisible(); });
            }))
            return QStringLiteral("the blocks' loaders never showed");
        // Turning, a ring shows an arc in its colour (the theme's light
        // grey, far from the page's) that moves: a loader is seen when two
        // pictures of it show different arcs.
        auto arc = [](const QImage &image, const QRect &area) {
            QList<QPoint> lit;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // The darkest channel must pass 180, so only light, nearly grey pixels count:
                    // (200, 200, 210) does, while a bright orange of (255, 200, 90) does not.
                    if (std::min({c.red(), c.green(), c.blue()}) > 180)
                        lit << QPoint(x, y);
                }
            // Fewer than eight lit pixels give an empty list, which the loop below takes as no arc
            // seen, so a few stray pixels never count as a ring.
            return lit.size() >= 8 ? lit : QList<QPoint>();
        };
        QImage image;
        QList<QList<QPoint>> first(loaders.size());
        QList<bool> turning(loaders.size(), false);
        (void)waitFor(
            [&] {
                image = m_window->screen()->grabWindow(m_window->winId()).toImage();
                for (qsizetype i = 0; i < loaders.size(); ++i) {
                    const QList<QPoint> now =
                        arc(image, loaders[i]->mapRectToScene(loaders[i]->boundingRect()).toAlignedRect());
                    // The first arc seen is kept as the reference, and a later, different one
                    // proves movement. Pixels are gathered in a fixed order, so an unmoved arc
                    // gives an equal list. A ring that vanishes gives an empty list and proves
                    // nothing.
                    if (first[i].isEmpty())
                        first[i] = now;
                    else if (!now.isEmpty() && now != first[i])
                        turning[i] = true;
                }
                // Ends early once each loader has been seen turning. Running out of time is no
                // error, which is why the wait's result is dropped: with three of four seen, the
                // file says shown 4, seen 3.
                return !turning.contains(false);
            },
            1500);
        const int seen = int(turning.count(true));
        image.save(m_folder + QStringLiteral("/home-loading.png"));
        QFile file(m_folder + QStringLiteral("/home-loading.json"));
        if (!file.open(QIODevice::WriteOnly))
            return QStringLiteral("the loaders' count could not be saved");
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("shown"), int(loaders.size())},
                                             {QStringLiteral("seen"), seen}})
                       .toJson());
        return {};
    }

    // Depth first, with the root itself included. Unlike find(), it gathers all items of that
    // name, as the blocks' loaders share one.
    static void collect(QQuickItem *root, const QString &name, QList<QQuickItem *> &found)
    {
        if (root->objectName() == name)
            found << root;
        for (QQuickItem *child : root->childItems())
            collect(child, name, found);
    }

    static int cardsUnder(QQuickItem *root)
    {
        int n = root->objectName() == QLatin1String("animeCard") ? 1 : 0;
        for (QQuickItem *child : root->childItems())
            n += cardsUnder(child);
        return n;
    }

    // Waits only until the page's item exists. Its content may still be on its way, and still()
    // cannot tell a page quietly awaiting data from a finished one, so the steps wait for
    // something specific on the page before saving.
    QString navigate(vokarin::page::Id page, const QJsonObject &props, const QString &name)
    {
        store().navigate(page, props);
        if (!waitFor([this, &name] { return find(name) != nullptr; }, 10000))
            return QStringLiteral("the page ") + name + QStringLiteral(" never came");
        return {};
    }

    QString anime()
    {
        if (QString e = navigate(vokarin::page::Anime, {{QStringLiteral("id"), m_anime}},
                                 QStringLiteral("animePage"));
            !e.isEmpty())
            return e;
        if (!waitFor([this] {
                QQuickItem *page = find(QStringLiteral("animePage"));
                // The row is looked for first, so the page's tint is read only once an episode is
                // there.
                return find(QStringLiteral("episodeRow")) &&
                       page->property("posterTint").value<QObject *>()->property("hasColour").toBool();
            }))
            return QStringLiteral("the anime page never showed its episodes over the poster's tint");
        if (QString e = save(QStringLiteral("anime")); !e.isEmpty())
            return e;
        // The poster in full view.
        click(find(QStringLiteral("posterBox")));
        QQuickItem *full = find(QStringLiteral("posterFullView"));
        // Full opacity marks the end of the fade; a click alone only starts it.
        if (!waitFor([full] { return full->opacity() == 1.0; }, 5000))
            return QStringLiteral("the poster's full view never opened");
        return save(QStringLiteral("anime-poster"));
    }

    QString search()
    {
        if (QString e = navigate(vokarin::page::Search, {}, QStringLiteral("searchPage")); !e.isEmpty())
            return e;
        QQuickItem *input = find(QStringLiteral("searchInput"));
        click(input);
        if (!waitFor([input] { return input->hasActiveFocus(); }, 5000))
            return QStringLiteral("the search field took no focus");
        vokarin::test::typeText(m_window, QStringLiteral("феникс"));
        // Cards are counted under the search page alone, so that cards elsewhere in the window
        // cannot satisfy the wait.
        if (!waitFor([this] { return cardsUnder(find(QStringLiteral("searchPage"))) > 0; }))
            return QStringLiteral("the search found nothing");
        return save(QStringLiteral("search"));
    }

    QString library()
    {
        if (QString e = navigate(vokarin::page::My, {}, QStringLiteral("libraryPage")); !e.isEmpty())
            return e;
        if (!waitFor([this] { return cardsUnder(find(QStringLiteral("libraryPage"))) > 0; }))
            return QStringLiteral("the library showed no anime");
        return save(QStringLiteral("library"));
    }

    QString friends()
    {
        if (QString e = navigate(vokarin::page::Friends, {}, QStringLiteral("friendsPage")); !e.isEmpty())
            return e;
        if (!waitFor([this] { return find(QStringLiteral("userRow")) != nullptr; }))
            return QStringLiteral("the friends page showed nobody");
        return save(QStringLiteral("friends"));
    }

    QString profile()
    {
        if (QString e = navigate(vokarin::page::Profile, {{QStringLiteral("username"), m_account.user}},
                                 QStringLiteral("profilePage"));
            !e.isEmpty())
            return e;
        if (!waitFor([this] {
                QQuickItem *banner = find(QStringLiteral("bannerPicture"));
                QQuickItem *avatar = find(QStringLiteral("avatarPicture"));
                // Status 1 is Image.Ready. A picture that failed to load has another status and
                // would not count as loading in busy(), so without this check the page could be
                // saved without it.
                return banner && avatar && banner->property("status").toInt() == 1 &&
                       avatar->property("status").toInt() == 1;
            }))
            return QStringLiteral("the profile's pictures never came");
        return save(QStringLiteral("profile"));
    }

    QString settings()
    {
        if (QString e = navigate(vokarin::page::Settings, {}, QStringLiteral("settingsPage")); !e.isEmpty())
            return e;
        if (!waitFor([this] { return !store().internetInfo().toObject().isEmpty(); }))
            return QStringLiteral("the connection was never known");
        return save(QStringLiteral("settings"));
    }

    QObject *playerController()
    {
        QQuickItem *page = find(QStringLiteral("playerPage"));
        return page ? page->property("controller").value<QObject *>() : nullptr;
    }

    // Paused at the same picture in both runs, its controls shown, then its
    // episode panel open.
    QString player()
    {
        // The previous step left the settings page open, and the player is reached by clicking an
        // episode, so the anime page is opened again.
        if (QString e = navigate(vokarin::page::Anime, {{QStringLiteral("id"), m_anime}},
                                 QStringLiteral("animePage"));
            !e.isEmpty())
            return e;
        if (!waitFor([this] { return find(QStringLiteral("episodeRow")) != nullptr; }))
            return QStringLiteral("the anime page showed no episodes");
        click(find(QStringLiteral("episodeRow")));
        // Gives -1 while there is no player page, controller or engine. That fails both waits
        // below: it is not above 0.5, and it lies 6 away from the target of 5.
        auto position = [this] {
            QObject *c = playerController();
            QObject *engine = c ? c->property("engine").value<QObject *>() : nullptr;
            return engine ? engine->property("position").toDouble() : -1;
        };
        if (!waitFor([&position] { return position() > 0.5; }, 30000))
            return QStringLiteral("the episode never played");
        QObject *controller = playerController();
        // This is a toggle, so it pauses only what is playing; the wait for a position past 0.5 s
        // has to come before it.
        QMetaObject::invokeMethod(controller, "togglePlay");
        if (!waitFor([controller] { return controller->property("paused").toBool(); }, 5000))
            return QStringLiteral("the player never paused");
        // The seek follows the pause, so the position stays put once reached. Within 0.01 s is
        // close enough: 4.995 passes, 5.02 does not.
        QMetaObject::invokeMethod(controller, "seekTo", Q_ARG(QJsonValue, 5));
        if (!waitFor([&position] { return std::abs(position() - 5) < 0.01; }, 10000))
            return QStringLiteral("the player never reached 5 s");
        if (QString e = save(QStringLiteral("player")); !e.isEmpty())
            return e;

        click(find(QStringLiteral("episodesButton")));
        QQuickItem *box = nullptr;
        if (!waitFor([this, &box] {
                box = find(QStringLiteral("menuBox"));
                // Both the appearing and the height must have reached their final values, or the
                // panel would be saved half open.
                return box && box->property("appear").toDouble() == 1.0 && box->height() == 350;
            }))
            return QStringLiteral("the episode panel never opened");
        return save(QStringLiteral("player-menu"));
    }

    QString m_folder;
    QSGRendererInterface::GraphicsApi m_api;
    double m_anime;
    Account m_account;
    vokarin::test::AppHarness m_app;
    // Set by login() and not owned here. run() checks it before picturing a failure, since opening
    // the window may be what failed.
    QQuickWindow *m_window = nullptr;
    QString m_rendererError;
};

} // namespace looktest
