// The drawn stand-ins for offscreen effects: corners covered in a backdrop's
// colour round a picture, and a soft shadow follows a Gaussian blur's
// profile. Both are drawn for real and read back from the window.

#include "ui/theme/softshadow.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <cmath>
#include <memory>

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
