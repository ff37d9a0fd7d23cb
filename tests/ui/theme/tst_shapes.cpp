// The drawn stand-ins for offscreen effects: corners covered in a backdrop's
// colour round a picture, a copy rounds or blurs what it copies, and a soft
// shadow follows a Gaussian blur's profile. All are drawn for real and read
// back from the window.

#include "ui/theme/softshadow.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <cmath>
#include <memory>
#include <numbers>

Q_IMPORT_QML_PLUGIN(Vokarin_ThemePlugin)

namespace {

const QColor backdrop(0, 0, 255);
const QColor picture(255, 0, 0);
const QColor cover(0x20, 0x20, 0x20);

bool near(QColor a, QColor b, int tolerance = 8)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

class TestShapes : public QObject {
    Q_OBJECT

    // A scene of `qml` in a 240 × 160 window, shown and drawn once.
    std::unique_ptr<QQuickView> show(const QByteArray &qml)
    {
        auto view = std::make_unique<QQuickView>();
        view->setColor(Qt::white);
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        QQmlComponent component(view->engine());
        component.setData(qml, QUrl(QStringLiteral("qrc:/shapes.qml")));
        view->setContent(QUrl(), &component, component.create());
        if (!view->rootObject()) {
            qWarning() << component.errors();
            return nullptr;
        }
        view->resize(240, 160);
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()))
            return nullptr;
        return view;
    }

private Q_SLOTS:
    void cornersAreCoveredInsideTheArea_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("radius");
        QTest::newRow("a card's picture") << 160 << 90 << 24.0;
        QTest::newRow("a radius over half the side makes a pill") << 80 << 40 << 50.0;
        QTest::newRow("a small radius") << 60 << 40 << 6.0;
        QTest::newRow("no radius covers nothing") << 60 << 40 << 0.0;
    }
    void cornersAreCoveredInsideTheArea()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(double, radius);
        auto view = show(QStringLiteral(R"(
            import QtQuick
            import Vokarin.Theme
            Rectangle {
                color: "%1"
                Rectangle {
                    objectName: "picture"
                    x: 20; y: 20; width: %3; height: %4
                    color: "%2"
                    CornerCover { anchors.fill: parent; radius: %5; color: "%6" }
                }
            })")
                             .arg(backdrop.name(), picture.name())
                             .arg(width)
                             .arg(height)
                             .arg(radius)
                             .arg(cover.name())
                             .toUtf8());
        QVERIFY(view);

        auto check = [&view](int w, int h, double r) {
            const QImage image = view->grabWindow();
            const double bend = std::min({r, w / 2.0, h / 2.0});
            auto at = [&image](double x, double y) { return image.pixelColor(int(x), int(y)); };
            struct Point {
                const char *what;
                double x, y;
                QColor expected;
            };
            // Along each corner's diagonal, 2 px either side of the curve.
            const double inside = 20 + bend - (bend - 2) / std::sqrt(2.0);
            const double outside = 20 + bend - (bend + 2) / std::sqrt(2.0);
            QList<Point> points{
                {"the middle", 20 + w / 2.0, 20 + h / 2.0, picture},
                {"the top edge's middle", 20 + w / 2.0, 21.5, picture},
                {"the left edge's middle", 21.5, 20 + h / 2.0, picture},
                {"left of the area", 18.5, 20 + h / 2.0, backdrop},
                {"right of the area", 20 + w + 1.5, 20 + h / 2.0, backdrop},
                {"inside the top-left curve", inside, inside, picture},
                {"inside the bottom-right curve", 40 + w - inside, 40 + h - inside, picture},
            };
            if (bend > 4) {
                points += {{"outside the top-left curve", outside, outside, cover},
                           {"outside the top-right curve", 40 + w - outside, outside, cover},
                           {"outside the bottom-left curve", outside, 40 + h - outside, cover},
                           {"the bottom-right corner", 20 + w - 0.5, 20 + h - 0.5, cover}};
            } else if (bend <= 0) {
                points += {{"the top-left corner", 20.5, 20.5, picture},
                           {"the bottom-right corner", 20 + w - 0.5, 20 + h - 0.5, picture}};
            }
            for (const Point &p : points) {
                const QColor seen = at(p.x, p.y);
                QVERIFY2(near(seen, p.expected),
                         qPrintable(QStringLiteral("%1 (%2 × %3, radius %4): %5, not %6")
                                        .arg(QLatin1String(p.what))
                                        .arg(w)
                                        .arg(h)
                                        .arg(r)
                                        .arg(seen.name(), p.expected.name())));
            }
        };
        check(width, height, radius);
        if (QTest::currentTestFailed())
            return;

        // The cover follows a resize of the area it covers.
        auto *item = view->rootObject()->findChild<QQuickItem *>(QStringLiteral("picture"));
        QVERIFY(item);
        item->setSize(QSizeF(width + 40, height + 20));
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QTRY_VERIFY(near(view->grabWindow().pixelColor(20 + width + 40 - 1, 20 + height + 20 - 1),
                         radius > 0 ? cover : picture));
        check(width + 40, height + 20, radius);
    }

    // On the software renderer the copy shows the hidden source with its
    // corners cut to the curve, whatever lies behind it (here the source is
    // opaque: nothing of it may show in the corners); elsewhere, where
    // masks round pictures, it draws nothing.
    void copyHasRoundedCorners_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("radius");
        QTest::newRow("a poster") << 150 << 100 << 16.0;
        QTest::newRow("a circle") << 80 << 80 << 40.0;
    }
    void copyHasRoundedCorners()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(double, radius);
        auto view = show(QStringLiteral(R"(
            import QtQuick
            import Vokarin.Theme
            Rectangle {
                color: "%1"
                Rectangle {
                    id: source
                    x: 20; y: 20; width: %3; height: %4
                    color: "%2"
                    opacity: 0
                }
                PaintedCopy {
                    objectName: "copy"
                    x: 20; y: 20; width: %3; height: %4
                    source: source
                    radius: %5
                }
            })")
                             .arg(backdrop.name(), picture.name())
                             .arg(width)
                             .arg(height)
                             .arg(radius)
                             .toUtf8());
        QVERIFY(view);
        const bool painted = view->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
        auto *copy = view->rootObject()->findChild<QQuickItem *>(QStringLiteral("copy"));
        QVERIFY(copy);
        if (painted)
            QTRY_VERIFY(copy->property("ready").toBool());
        const QImage image = view->grabWindow();
        const double inside = 20 + radius - (radius - 2) / std::sqrt(2.0);
        const double outside = 20 + radius - (radius + 2) / std::sqrt(2.0);
        struct Point {
            const char *what;
            double x, y;
            bool copied;
        };
        const QList<Point> points{
            {"the middle", 20 + width / 2.0, 20 + height / 2.0, true},
            {"the top edge's middle", 20 + width / 2.0, 20.5, true},
            {"the left edge's middle", 20.5, 20 + height / 2.0, true},
            {"inside the top-left curve", inside, inside, true},
            {"inside the bottom-right curve", 40 + width - inside, 40 + height - inside, true},
            {"outside the top-left curve", outside, outside, false},
            {"outside the top-right curve", 40 + width - outside, outside, false},
            {"outside the bottom-left curve", outside, 40 + height - outside, false},
            {"the bottom-right corner", 20 + width - 0.5, 20 + height - 0.5, false},
            {"left of the area", 18.5, 20 + height / 2.0, false},
            {"right of the area", 20 + width + 1.5, 20 + height / 2.0, false},
        };
        for (const Point &p : points) {
            const QColor expected = p.copied && painted ? picture : backdrop;
            const QColor seen = image.pixelColor(int(p.x), int(p.y));
            QVERIFY2(near(seen, expected), qPrintable(QStringLiteral("%1: %2, not %3")
                                                          .arg(QLatin1String(p.what))
                                                          .arg(seen.name(), expected.name())));
        }
    }

    // The copy follows its source: a new revision (a picture that came, a
    // text that changed) or a new size is copied again.
    void copyFollowsItsSource()
    {
        auto view = show(QStringLiteral(R"(
            import QtQuick
            import Vokarin.Theme
            Rectangle {
                color: "%1"
                property color shown: "%2"
                Rectangle {
                    id: source
                    objectName: "source"
                    x: 20; y: 20; width: 100; height: 60
                    color: parent.shown
                    opacity: 0
                }
                PaintedCopy {
                    objectName: "copy"
                    x: 20; y: 20; width: source.width; height: source.height
                    source: source
                    revision: parent.shown
                    radius: 10
                }
            })")
                             .arg(backdrop.name(), picture.name())
                             .toUtf8());
        QVERIFY(view);
        if (view->rendererInterface()->graphicsApi() != QSGRendererInterface::Software)
            QSKIP("the copy is made on Qt Quick's software renderer only");
        auto *copy = view->rootObject()->findChild<QQuickItem *>(QStringLiteral("copy"));
        QTRY_VERIFY(copy->property("ready").toBool());
        QTRY_VERIFY(near(view->grabWindow().pixelColor(70, 50), picture));

        view->rootObject()->setProperty("shown", QColor(Qt::green));
        QTRY_VERIFY(near(view->grabWindow().pixelColor(70, 50), Qt::green));

        view->rootObject()->findChild<QQuickItem *>(QStringLiteral("source"))->setWidth(160);
        QTRY_VERIFY(near(view->grabWindow().pixelColor(170, 50), Qt::green));
        // Its rounded corner moved with it.
        QVERIFY(near(view->grabWindow().pixelColor(179, 21), backdrop));
    }

    // Blurred, a sharp edge spreads as a Gaussian of the deviation does (cut
    // at two deviations, as the blur effect cuts it): half at the edge,
    // nothing two deviations beyond it.
    void copyIsBlurred()
    {
        auto view = show(QStringLiteral(R"(
            import QtQuick
            import Vokarin.Theme
            Rectangle {
                color: "black"
                Item {
                    id: source
                    x: 20; y: 20; width: 200; height: 60
                    opacity: 0
                    Rectangle { x: 100; width: 100; height: 60; color: "white" }
                }
                PaintedCopy {
                    objectName: "copy"
                    x: 20; y: 20; width: 200; height: 60
                    source: source
                    blurRadius: 10
                    deviation: 5
                }
            })")
                             .toUtf8());
        QVERIFY(view);
        if (view->rendererInterface()->graphicsApi() != QSGRendererInterface::Software)
            QSKIP("the copy is made on Qt Quick's software renderer only");
        auto *copy = view->rootObject()->findChild<QQuickItem *>(QStringLiteral("copy"));
        QTRY_VERIFY(copy->property("ready").toBool());
        QTRY_VERIFY(view->grabWindow().pixelColor(200, 50).red() > 200);
        const QImage image = view->grabWindow();
        // The edge lies at x = 120; pixel centres either side of it.
        for (const auto &[x, share] :
             {std::pair{109, 0.0}, std::pair{115, 0.17}, std::pair{117, 0.30}, std::pair{119, 0.46},
              std::pair{120, 0.54}, std::pair{122, 0.70}, std::pair{130, 1.0}}) {
            const int seen = image.pixelColor(x, 50).red();
            QVERIFY2(std::abs(seen - 255 * share) <= 10,
                     qPrintable(QStringLiteral("at %1: %2, not %3").arg(x).arg(seen).arg(255 * share)));
        }
    }

    // A turning ring is seen: its colour on the circle it turns on, in a
    // share of it that grows with the arc, and nothing off the circle.
    void ringIsSeen_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("the default") << 48;
        QTest::newRow("the page's loader") << 77;
        QTest::newRow("beside a heading") << 28;
    }
    void ringIsSeen()
    {
        QFETCH(int, size);
        auto view = show(QStringLiteral(R"(
            import QtQuick
            import Vokarin.Theme
            Rectangle {
                color: "black"
                LoaderRing { objectName: "ring"; x: 20; y: 20; size: %1; color: "#eeeeee" }
            })")
                             .arg(size)
                             .toUtf8());
        QVERIFY(view);
        // Drawn at half the size: the border's middle lies size / 4 - 1.25 from the centre.
        const QPointF centre(20 + size / 4.0, 20 + size / 4.0);
        const double middle = size / 4.0 - 1.25;
        auto onCircle = [&](const QImage &image) {
            int lit = 0, samples = 0;
            for (int i = 0; i < 360; i += 3, ++samples) {
                const double angle = i * std::numbers::pi / 180;
                const QPointF p = centre + middle * QPointF(std::cos(angle), std::sin(angle));
                lit += image.pixelColor(p.toPoint()).red() > 150;
            }
            return double(lit) / samples;
        };
        QImage image;
        QTRY_VERIFY_WITH_TIMEOUT((image = view->grabWindow(), onCircle(image) > 0.5), 3000);
        for (const QPointF off : {centre, centre + QPointF(middle + 4, 0), centre - QPointF(0, middle + 4)})
            QCOMPARE(image.pixelColor(off.toPoint()), QColor(Qt::black));
    }

    // Rings ask for frames only when they look different, at most 25 times a
    // second, and rings shown together change in the same frames: a page
    // whose four rings wait on a service that is down draws no more than one
    // ring does. Hidden, they draw none.
    void ringDrawsWhenItLooksDifferent_data()
    {
        QTest::addColumn<int>("rings");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("fewest");
        // Its outer edge, 4 px from the centre, turns by a pixel every
        // 14.3°: 25 times a second, and half as often with the arc's growth.
        QTest::newRow("a small ring") << 1 << 16 << 10;
        // Each one's edge moves by a pixel more often than 25 times a second.
        QTest::newRow("four beside the home page's headings") << 4 << 48 << 20;
    }
    void ringDrawsWhenItLooksDifferent()
    {
        QFETCH(int, rings);
        QFETCH(int, size);
        QFETCH(int, fewest);
        auto view = show(QStringLiteral(R"(
            import QtQuick
            import Vokarin.Theme
            Rectangle {
                color: "black"
                Row {
                    objectName: "rings"
                    spacing: 10
                    Repeater {
                        model: %1
                        LoaderRing { size: %2 }
                    }
                }
            })")
                             .arg(rings)
                             .arg(size)
                             .toUtf8());
        QVERIFY(view);
        auto *row = view->rootObject()->findChild<QQuickItem *>(QStringLiteral("rings"));
        QVERIFY(row);
        int frames = 0;
        connect(
            view.get(), &QQuickWindow::frameSwapped, this, [&frames] { ++frames; }, Qt::QueuedConnection);
        QTest::qWait(1000); // the span frames are counted over, not a wait for something
        QVERIFY2(frames >= fewest && frames <= 27, qPrintable(QString::number(frames)));

        row->setVisible(false);
        QTest::qWait(100);
        frames = 0;
        QTest::qWait(500); // how long the hidden rings are watched
        QCOMPARE(frames, 0);
    }

    void shadowFollowsABlursProfile_data()
    {
        QTest::addColumn<double>("blur");
        QTest::addColumn<double>("radius");
        QTest::newRow("a tag's shadow") << 6.0 << 10.0;
        QTest::newRow("a wide blur, square corners") << 12.0 << 0.0;
        QTest::newRow("no blur: an antialiased edge") << 0.0 << 10.0;
    }
    void shadowFollowsABlursProfile()
    {
        QFETCH(double, blur);
        QFETCH(double, radius);
        // A white backdrop, a 100 × 40 shape, its shadow one pixel lower.
        auto view = show(QStringLiteral(R"(
            import QtQuick
            import Vokarin.Theme
            Rectangle {
                color: "white"
                Rectangle {
                    x: 60; y: 40; width: 100; height: 40
                    radius: %1
                    color: "%2"
                    SoftShadow {
                        y: 1; z: -1
                        width: parent.width; height: parent.height
                        radius: parent.radius
                        blur: %3
                        color: "#60000000"
                    }
                }
            })")
                             .arg(radius)
                             .arg(picture.name())
                             .arg(blur)
                             .toUtf8());
        QVERIFY(view);
        const QImage image = view->grabWindow();
        const double alpha = 0x60 / 255.0;
        // Below the middle of the bottom edge, at pixel centres.
        for (double below : {0.5, 1.5, 2.5, 3.5, 5.5, 8.5, 14.5}) {
            const double distance = below - 1; // from the shadow's own edge
            const int expected =
                int(std::lround(255 * (1 - alpha * vokarin::SoftShadow::strength(distance, blur))));
            const int seen = image.pixelColor(110, int(80 + below)).red();
            QVERIFY2(
                std::abs(seen - expected) <= 10,
                qPrintable(
                    QStringLiteral("%1 px below the shape: %2, not %3").arg(below).arg(seen).arg(expected)));
        }
        // Above the shape the shadow is fainter, as it is offset downwards.
        if (blur > 0)
            QVERIFY(image.pixelColor(110, 38).red() > image.pixelColor(110, 81).red());
        // Far from the shape nothing is drawn.
        QCOMPARE(image.pixelColor(110, 80 + int(2 * blur) + 8), QColor(Qt::white));
    }
};

QTEST_MAIN(TestShapes)
#include "tst_shapes.moc"
