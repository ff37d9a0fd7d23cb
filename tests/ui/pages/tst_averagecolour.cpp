/*
 * Checks averageColour against a slow reference calculation on generated pictures, and
 * darkenColour and darkenedColor against fixed results. Small and thin pictures must match
 * directAverage of the picture itself, while a large one must match directAverage of a copy scaled
 * to 100 px. Colours are compared as final hex or rgb() text, so rounding is part of what is
 * checked.
 */
#include "ui/pages/anime/averagecolour.h"

#include <QTest>
#include <QtMath>

using namespace vokarin;

namespace {

// The definition written out plainly, pixel by pixel, for comparison.
QString directAverage(const QImage &image)
{
    // Sums of squared channels weighted by alpha, with w as the total weight. Dividing by w and
    // taking the root gives the result, and a pixel with alpha 0 adds nothing to either side.
    double r = 0, g = 0, b = 0, w = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const double a = c.alpha();
            r += a * c.red() * c.red();
            g += a * c.green() * c.green();
            b += a * c.blue() * c.blue();
            w += a;
        }
    // No weight means a null or fully transparent picture; returning here avoids dividing 0 by 0.
    if (w == 0)
        return QStringLiteral("#000000");
    return QColor(qRound(std::sqrt(r / w)), qRound(std::sqrt(g / w)), qRound(std::sqrt(b / w))).name();
}

QImage filled(int w, int h, QColor c)
{
    // ARGB32 stores alpha without premultiplying the colours, so they read back exactly. A new
    // QImage has undefined pixels until fill() runs.
    QImage i(w, h, QImage::Format_ARGB32);
    i.fill(c);
    return i;
}

// Left half one colour, right half the other.
QImage halves(int w, int h, QColor left, QColor right)
{
    // With an odd width, w / 2 rounds down and the right part gets the extra column.
    QImage i = filled(w, h, left);
    for (int y = 0; y < h; ++y)
        for (int x = w / 2; x < w; ++x)
            i.setPixelColor(x, y, right);
    return i;
}

// A repeatable pattern whose channels change at different rates. Alpha runs from 40 to 239, so
// each pixel counts; at (10, 5) the colour is (114, 9, 38) with alpha 55.
QImage ramp(int w, int h)
{
    QImage i(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            i.setPixelColor(x, y,
                            QColor((x * 37) % 256, (y * 53) % 256, (x * y * 11) % 256, 40 + (x + y) % 200));
    return i;
}

} // namespace

class TestAverageColour : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void matchesDirectComputation_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::newRow("1x1 red") << filled(1, 1, QColor(255, 0, 0));
        QTest::newRow("black and white") << halves(4, 2, Qt::black, Qt::white);
        // Red is sqrt(255 × 200² / (255 + 64)) ≈ 178.8, so 179; an unweighted result would be much
        // lower.
        QTest::newRow("half transparent") << halves(6, 6, QColor(200, 10, 10, 255), QColor(0, 0, 200, 64));
        QTest::newRow("ramp with alpha") << ramp(17, 23);
        QTest::newRow("100 px stays") << ramp(100, 60);
        // 1000 × 50 scaled would be 100 × 5: kept at its own size.
        QTest::newRow("thin strip kept") << ramp(1000, 50);
    }
    void matchesDirectComputation()
    {
        QFETCH(QImage, image);
        QCOMPARE(averageColour(image), directAverage(image));
    }

    void rootMeanSquareNotMean()
    {
        // Black and white halves: sqrt(255²/2) = 180.3, not the mean 127.5.
        QCOMPARE(averageColour(halves(2, 1, Qt::black, Qt::white)), QStringLiteral("#b4b4b4"));
        // A transparent half does not count at all.
        QCOMPARE(averageColour(halves(2, 1, QColor(0, 0, 0, 0), QColor(16, 32, 48))),
                 QStringLiteral("#102030"));
    }

    void scalesLargePictures()
    {
        // Uniform halves survive the scaling to 100 × 50 except at the seam;
        // the result equals the direct average of the scaled copy.
        const QImage big = halves(400, 200, QColor(250, 0, 0), QColor(0, 0, 250));
        // The size and the smooth filter must match those of averageColour, because they decide
        // the mixed pixels at the seam.
        const QImage copy = big.scaled(100, 50, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QCOMPARE(averageColour(big), directAverage(copy));
        // A large one-colour picture keeps its colour.
        QCOMPARE(averageColour(filled(1920, 1080, QColor(0x12, 0x34, 0x56))), QStringLiteral("#123456"));
    }

    void unreadableIsBlack_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::newRow("null") << QImage();
        // The hidden white must not show through: without weight the answer is black.
        QTest::newRow("transparent") << filled(3, 3, QColor(255, 255, 255, 0));
    }
    void unreadableIsBlack()
    {
        QFETCH(QImage, image);
        QCOMPARE(averageColour(image), QStringLiteral("#000000"));
    }

    void lowerCaseHex()
    {
        QCOMPARE(averageColour(filled(2, 2, QColor(0xab, 0xcd, 0xef))), QStringLiteral("#abcdef"));
    }

    // The percentage becomes one amount, 2.55 × percent rounded, taken from each channel and
    // stopped at 0. For 30 that is 76.5, so 77: #80ff4d (128, 255, 77) becomes (51, 178, 0).
    void darkens_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<int>("percent");
        QTest::addColumn<QString>("expected");
        QTest::newRow("white by 30") << QStringLiteral("#ffffff") << 30
                                     << QStringLiteral("rgb(178, 178, 178)");
        QTest::newRow("#102030 by 33") << QStringLiteral("#102030") << 33 << QStringLiteral("rgb(0, 0, 0)");
        QTest::newRow("white by 33") << QStringLiteral("#ffffff") << 33
                                     << QStringLiteral("rgb(171, 171, 171)");
        QTest::newRow("mixed by 30") << QStringLiteral("#80ff4d") << 30 << QStringLiteral("rgb(51, 178, 0)");
        QTest::newRow("upper case") << QStringLiteral("#FFFFFF") << 30
                                    << QStringLiteral("rgb(178, 178, 178)");
        QTest::newRow("black") << QStringLiteral("#000000") << 30 << QStringLiteral("rgb(0, 0, 0)");
        QTest::newRow("by 1 (2.55 → 3)")
            << QStringLiteral("#ffffff") << 1 << QStringLiteral("rgb(252, 252, 252)");
        QTest::newRow("by 10 (25.5 → 26)")
            << QStringLiteral("#ffffff") << 10 << QStringLiteral("rgb(229, 229, 229)");
        QTest::newRow("empty") << QString() << 30 << QString();
        // Zero percent gives an empty result, not the unchanged colour.
        QTest::newRow("zero percent") << QStringLiteral("#ffffff") << 0 << QString();
        // QColor itself knows the name "red", but here the colour has to be in hex form.
        QTest::newRow("not a colour") << QStringLiteral("red") << 30 << QString();
    }
    void darkens()
    {
        QFETCH(QString, hex);
        QFETCH(int, percent);
        QFETCH(QString, expected);
        QCOMPARE(darkenColour(hex, percent), expected);
        const QColor c = darkenedColor(hex, percent);
        // Both variants must agree on what is unusable: an invalid QColor goes with an empty
        // string.
        QCOMPARE(c.isValid(), !expected.isEmpty());
        if (c.isValid())
            QCOMPARE(QStringLiteral("rgb(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue()), expected);
    }
};

// QImage and QColor work without a QGuiApplication, so the guiless main is enough.
QTEST_GUILESS_MAIN(TestAverageColour)
#include "tst_averagecolour.moc"
