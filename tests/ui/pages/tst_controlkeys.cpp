// The shared controls from the keyboard, in a real window under Xvfb: Tab
// reaches each one with its ring drawn around it, Enter and Space do what a
// click does, a click leaves no ring, and a page scrolls to the control Tab
// reached.

#include "ui/store/page.h"
#include "ui/store/store.h"
#include "ui/theme/fonts.h"
#include "uidriver.h"

#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <memory>

#include "app/qmlmodules.h"

using vokarin::test::findItem;

namespace {

// The ring colour the tests look for in a grabbed window, matched through near() and not exactly.
const QColor kRing(0xee, 0xee, 0xee);

// These snippets replace %1 in showControl(). The tests find the item under test by the name
// "control", and `presses` counts what reached its click handler.
const char *const kPill = R"(PillButton {
        objectName: "control"
        property int presses: 0
        text: "Сменить"
        onClicked: presses++
    })";
// The id comes back in the data table: opening this card must leave exactly {id: 7} as the page's
// props.
const char *const kCard = R"(AnimeCard {
        objectName: "control"
        width: 320
        anime: ({id: 7, titles: {russian: "Небесный замок"}, description: "Два мира"})
    })";
const char *const kRow = R"(UserRow {
        objectName: "control"
        width: 320
        user: ({id: "u-1", username: "mizuki", level: 3})
    })";
// A row with a button of its own at its end, as a friend request has.
const char *const kRowWithButton = R"(UserRow {
        objectName: "row"
        width: 320
        user: ({id: "u-2", username: "ayane", level: 5})
        PillButton {
            objectName: "control"
            property int presses: 0
            text: "Принять"
            onClicked: presses++
        }
    })";

// Each channel is compared by itself and alpha is ignored. Against kRing, whose channels are 238,
// a grey of 214 still passes and 213 fails.
bool near(QColor a, QColor b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The ring a control draws around itself (not one of a control inside it).
QQuickItem *ringOf(QQuickItem *control)
{
    // Only direct children are looked at. A deeper search on the row with a button could return
    // the button's ring for the row's. Null when the control has none.
    for (QQuickItem *child : control->childItems())
        if (child->objectName() == QLatin1String("focusRing"))
            return child;
    return nullptr;
}

} // namespace

// Each test or data row builds its own window through show(), but they share m_store, where a
// control's navigation ends up. init() therefore resets the store before every run, and the tests
// read the outcome from it.
class TestControlKeys : public QObject {
    Q_OBJECT

    vokarin::Store m_store;

    // `body` on the page's colour under a text field that has the focus, in a
    // window that takes the keys.
    std::unique_ptr<QQuickView> show(const QString &body, QSize size = {640, 420})
    {
        // Returned to the caller, who keeps the window alive for the length of the test. Null
        // means the QML failed or the window never became active, so callers check it first.
        auto view = std::make_unique<QQuickView>();
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        // Has to be in place before setData(), which needs it to resolve the Vokarin imports.
        view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(view->engine());
        component.setData(QStringLiteral(R"(
            import QtQuick
            import QtQuick.Controls.Basic
            import Vokarin.Theme
            import Vokarin.Pages
            Rectangle {
                color: Theme.pageArea
                %1
            })")
                              .arg(body)
                              .toUtf8(),
                          QUrl(QStringLiteral("qrc:/controlkeys.qml")));
        QObject *root = component.create();
        if (!root) {
            qWarning() << component.errors();
            return nullptr;
        }
        // SizeRootObjectToView stretches the root rectangle over the window, so a body that fills
        // its parent gets exactly `size`.
        view->setContent(QUrl(), &component, root);
        view->resize(size);
        view->show();
        view->requestActivate();
        // An item has active focus only in an active window. Without this wait the first focus
        // checks and Tab presses would depend on timing.
        if (!QTest::qWaitForWindowActive(view.get()))
            return nullptr;
        return view;
    }
    std::unique_ptr<QQuickView> showControl(const QString &control)
    {
        // The field takes the focus at the start, so the control begins without it and one Tab
        // moves on to it. The margins and spacing leave room for a ring around the control.
        return show(QStringLiteral(R"(Column {
                x: 40; y: 40; spacing: 30
                TextField { objectName: "before"; width: 200; focus: true }
                %1
            })")
                        .arg(control));
    }

    static QColor ringPixel(QQuickView *view, QQuickItem *ring)
    {
        // The middle of the ring's upper edge, as the window drew it.
        const QPointF at = ring->mapToScene(QPointF(ring->width() / 2, 1));
        // Scene coordinates index the grabbed image directly, which holds at a device pixel ratio
        // of 1.
        return view->grabWindow().pixelColor(at.toPoint());
    }

private Q_SLOTS:
    void initTestCase()
    {
        vokarin::Fonts::load();
        // The QML side reaches the store through this singleton, so it must be set before the
        // first window is built.
        vokarin::StoreSingleton::setInstance(&m_store);
    }
    // The store dies with this object, so the singleton must not go on pointing to it.
    void cleanupTestCase() { vokarin::StoreSingleton::setInstance(nullptr); }
    void init()
    {
        // Otherwise a row would inherit the last one's navigation: after an anime card, "anime"
        // and id 7 would still be there when a button row expects the index page.
        m_store.setPageProps(QJsonObject());
        m_store.setPage2(m_store.pageName(vokarin::page::Index));
    }

    void keysDoWhatAClickDoes_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("tabs"); // from the field above it
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("presses");  // the button's count afterwards; -1: no button
        QTest::addColumn<QString>("page"); // the page it goes to; empty: none
        QTest::addColumn<QJsonObject>("props");
        QTest::newRow("button, Return") << kPill << 1 << int(Qt::Key_Return) << 1 << "" << QJsonObject();
        QTest::newRow("button, Enter") << kPill << 1 << int(Qt::Key_Enter) << 1 << "" << QJsonObject();
        QTest::newRow("button, Space") << kPill << 1 << int(Qt::Key_Space) << 1 << "" << QJsonObject();
        QTest::newRow("anime card, Return")
            << kCard << 1 << int(Qt::Key_Return) << -1 << "anime" << QJsonObject{{"id", 7}};
        QTest::newRow("anime card, Space")
            << kCard << 1 << int(Qt::Key_Space) << -1 << "anime" << QJsonObject{{"id", 7}};
        QTest::newRow("user row, Return")
            << kRow << 1 << int(Qt::Key_Return) << -1 << "profile" << QJsonObject{{"username", "mizuki"}};
        QTest::newRow("user row, Space")
            << kRow << 1 << int(Qt::Key_Space) << -1 << "profile" << QJsonObject{{"username", "mizuki"}};
        // The row first, then its button, whose keys are its own.
        QTest::newRow("a row's own button")
            << kRowWithButton << 2 << int(Qt::Key_Space) << 1 << "" << QJsonObject();
    }
    void keysDoWhatAClickDoes()
    {
        QFETCH(QString, control);
        QFETCH(int, tabs);
        QFETCH(int, key);
        QFETCH(int, presses);
        QFETCH(QString, page);
        QFETCH(QJsonObject, props);
        auto view = showControl(control);
        QVERIFY(view);
        QQuickItem *target = findItem(view->rootObject(), QStringLiteral("control"));
        QVERIFY(target);
        QQuickItem *ring = ringOf(target);
        QVERIFY(ring);
        QVERIFY(findItem(view->rootObject(), QStringLiteral("before"))->hasActiveFocus());
        QVERIFY(!ring->isVisible());
        // The same spot must not already look like the ring, or the match after Tab would prove
        // nothing.
        QVERIFY(!near(ringPixel(view.get(), ring), kRing));

        // With the row's own button the first Tab stops at the row and the second at the button,
        // hence 2 in the table.
        for (int i = 0; i < tabs; ++i)
            QTest::keyClick(view.get(), Qt::Key_Tab);
        QVERIFY(target->hasActiveFocus());
        QVERIFY(ring->isVisible());
        // Retried, because the item can be visible before the window has drawn it in its final
        // colour.
        QTRY_VERIFY2(near(ringPixel(view.get(), ring), kRing),
                     qPrintable(ringPixel(view.get(), ring).name()));
        // One picture per control is enough, taken while the ring shows and before the key acts.
        // The tag is the row name up to the comma: "button, Return" is saved as "focus-button".
        if (key == Qt::Key_Return) {
            const QString tag = QString::fromLatin1(QTest::currentDataTag()).section(QLatin1Char(','), 0, 0);
            QVERIFY(!vokarin::test::saveArtifact(view.get(), QStringLiteral("focus-") + tag).isEmpty());
        }

        QTest::keyClick(view.get(), Qt::Key(key));
        if (presses >= 0)
            QCOMPARE(target->property("presses").toInt(), presses);
        // No page expected means the store must still be on the index page. For the button inside
        // a row this also shows that the key did not open the row's profile.
        if (page.isEmpty()) {
            QCOMPARE(m_store.currentPage(), m_store.pageName(vokarin::page::Index));
        } else {
            QCOMPARE(m_store.currentPageLoading(), page);
            // The whole object is compared, so an extra or missing prop fails too.
            QCOMPARE(m_store.pageProps(), QJsonValue(props));
        }
    }

    // The ring is for the keyboard: a click gives no control the focus.
    void aClickLeavesNoRing_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("button") << kPill;
        QTest::newRow("anime card") << kCard;
        QTest::newRow("user row") << kRow;
    }
    void aClickLeavesNoRing()
    {
        QFETCH(QString, control);
        auto view = showControl(control);
        QVERIFY(view);
        QQuickItem *target = findItem(view->rootObject(), QStringLiteral("control"));
        // A real mouse click at the place where the control is drawn, so the control's own focus
        // rules decide the result.
        vokarin::test::clickDrawn(view.get(), target);
        QVERIFY(!target->hasActiveFocus());
        QVERIFY(!ringOf(target)->isVisible());
    }

    // Tab to a control below the shown part of a page scrolls the page to
    // it, ring and all; back up, it scrolls back.
    void thePageFollowsTheFocus()
    {
        // The gaps (11 x 20) and the 40 px of margin already take 260 of the 300 px window, so
        // twelve buttons of 4 px or more overflow it and the page has to scroll.
        auto view = show(QStringLiteral(R"(
                FollowFocus { flickable: flick }
                Flickable {
                    id: flick
                    objectName: "page"
                    anchors.fill: parent
                    contentHeight: column.height + 40
                    Column {
                        id: column
                        x: 40; y: 20; spacing: 20
                        Repeater {
                            model: 12
                            PillButton {
                                required property int index
                                objectName: "button" + index
                                text: "Кнопка " + (index + 1)
                            }
                        }
                    }
                })"),
                         QSize(400, 300));
        QVERIFY(view);
        QQuickItem *page = findItem(view->rootObject(), QStringLiteral("page"));
        QQuickItem *last = findItem(view->rootObject(), QStringLiteral("button11"));
        QVERIFY(last);
        // Nothing has the focus at first, so the first Tab lands on button0 and the twelfth on
        // button11.
        for (int i = 0; i < 12; ++i)
            QTest::keyClick(view.get(), Qt::Key_Tab);
        QVERIFY(last->hasActiveFocus());
        QVERIFY(page->property("contentY").toReal() > 0);
        // Mapped to the scene, so the scroll position is included and the limits are the window's
        // own edges.
        const QRectF ring = ringOf(last)->mapRectToScene(ringOf(last)->boundingRect());
        QVERIFY2(ring.top() >= 0 && ring.bottom() <= view->height(),
                 qPrintable(QStringLiteral("%1..%2").arg(ring.top()).arg(ring.bottom())));

        // Shift+Tab arrives in Qt as Key_Backtab. Eleven steps lead from button11 back to button0.
        for (int i = 0; i < 11; ++i)
            QTest::keyClick(view.get(), Qt::Key_Backtab, Qt::ShiftModifier);
        QQuickItem *first = findItem(view->rootObject(), QStringLiteral("button0"));
        QVERIFY(first->hasActiveFocus());
        // If the page had stayed at the bottom, the first button's ring would lie above the window
        // and its top would be negative.
        const QRectF back = ringOf(first)->mapRectToScene(ringOf(first)->boundingRect());
        QVERIFY2(back.top() >= 0 && page->property("contentY").toReal() < last->y(),
                 qPrintable(QString::number(back.top())));
    }
};

QTEST_MAIN(TestControlKeys)
#include "tst_controlkeys.moc"
