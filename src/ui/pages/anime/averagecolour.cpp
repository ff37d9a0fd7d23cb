/*
 * Measures the average colour of a poster and derives darker shades from it. PosterTint::follow()
 * starts the work: a new address clears the colour, and a loaded picture starts measureAsync(),
 * which downloads the bytes, averages them on a pool thread and hands the colour to setColour().
 * m_source is both the address followed and the check that a late result still belongs to it.
 */
#include "ui/pages/anime/averagecolour.h"

#include "platform/workers.h"
#include "ui/pages/pageslog.h"

#include <QCoro/QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtMath>

namespace vokarin {

QString averageColour(const QImage &source)
{
    const QString black = QStringLiteral("#000000");
    if (source.isNull() || source.width() <= 0 || source.height() <= 0)
        return black;
    QImage image = source;
    const int longer = qMax(image.width(), image.height());
    if (longer > 100) {
        // A 1000 × 1500 poster becomes 67 × 100. A 2000 × 100 strip would become 100 × 5, so it is
        // averaged at full size.
        const int w = qRound(image.width() * 100.0 / longer);
        const int h = qRound(image.height() * 100.0 / longer);
        if (qMin(w, h) >= 10)
            image = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // Straight (not premultiplied) channels, as a canvas hands them out.
    image = image.convertToFormat(QImage::Format_ARGB32);
    double r = 0, g = 0, b = 0, weight = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            const double a = qAlpha(p);
            // Squares are summed and the root is taken at the end: half black and half white, both
            // opaque, gives 180, where a plain mean would give about 128.
            r += a * qRed(p) * qRed(p);
            g += a * qGreen(p) * qGreen(p);
            b += a * qBlue(p) * qBlue(p);
            weight += a;
        }
    }
    if (weight <= 0) // fully transparent: nothing to average
        return black;
    const QColor c(qRound(std::sqrt(r / weight)), qRound(std::sqrt(g / weight)),
                   qRound(std::sqrt(b / weight)));
    return c.name(QColor::HexRgb).toLower();
}

namespace {

bool channels(const QString &hex, int rgb[3])
{
    // The form is checked first, so the conversions below cannot fail and `rgb` stays untouched
    // for other text.
    static const QRegularExpression form(QStringLiteral("^#[0-9a-fA-F]{6}$"));
    if (!form.match(hex).hasMatch())
        return false;
    for (int i = 0; i < 3; ++i)
        rgb[i] = QStringView(hex).mid(1 + 2 * i, 2).toInt(nullptr, 16);
    return true;
}

// Whole numbers keep 2.55 × 30 = 76.5 exactly a half, which rounds up to 77.
int amountFor(int percent)
{
    const int hundredths = 255 * percent;
    // The division drops the fraction, so 50 is added first: 33 percent is 8415, then 8465, then
    // 84. For negative values 49 keeps halves rounding up, so -76.5 gives -76.
    return hundredths >= 0 ? (hundredths + 50) / 100 : -((-hundredths + 49) / 100);
}

} // namespace

QString darkenColour(const QString &hex, int percent)
{
    int rgb[3];
    if (hex.isEmpty() || percent == 0 || !channels(hex, rgb))
        return {};
    const int amount = amountFor(percent);
    return QStringLiteral("rgb(%1, %2, %3)")
        .arg(qMax(0, rgb[0] - amount))
        .arg(qMax(0, rgb[1] - amount))
        .arg(qMax(0, rgb[2] - amount));
}

QColor darkenedColor(const QString &hex, int percent)
{
    int rgb[3];
    if (hex.isEmpty() || percent == 0 || !channels(hex, rgb))
        return {};
    const int amount = amountFor(percent);
    // A negative percent brightens, so the upper bound is needed too: QColor takes channels from 0
    // to 255.
    return QColor(qBound(0, rgb[0] - amount, 255), qBound(0, rgb[1] - amount, 255),
                  qBound(0, rgb[2] - amount, 255));
}

void PosterTint::setColour(const QString &colour)
{
    if (m_colour == colour)
        return;
    m_colour = colour;
    Q_EMIT colourChanged();
}

void PosterTint::follow(const QUrl &source, bool loaded)
{
    if (source != m_source) {
        // A new poster has no colour until its picture has loaded.
        m_source = source;
        // Lets the new address be measured even while the download for the earlier one is still
        // running.
        m_measuring = false;
        setColour({});
    }
    QQmlEngine *engine = qmlEngine(this);
    if (!loaded || m_measuring || m_source.isEmpty() || !engine)
        return;
    // Stays set after the measurement ends, failed or not, until the address changes. Further
    // calls for the same address therefore do not download it again.
    m_measuring = true;
    (void)measureAsync(QPointer<PosterTint>(this), engine->networkAccessManager(), m_source);
}

QCoro::Task<void> PosterTint::measureAsync(QPointer<PosterTint> self, QNetworkAccessManager *network,
                                           QUrl source)
{
    QNetworkRequest request(source);
    QNetworkReply *reply = network->get(request);
    co_await qCoro(reply, &QNetworkReply::finished);
    // The deletion waits for the event loop, so the reply can still be read until the next
    // co_await.
    reply->deleteLater();
    QByteArray bytes;
    if (reply->error() == QNetworkReply::NoError)
        bytes = reply->readAll();
    else
        qCWarning(lcPages).noquote() << "poster" << source.toString() << reply->errorString();
    // Decoding and averaging a full-size poster stays off the UI thread; an
    // unreadable picture answers black.
    auto job = [bytes = std::move(bytes)] { return averageColour(QImage::fromData(bytes)); };
    QFuture<QString> measuring = runOn(*QThreadPool::globalInstance(), std::move(job));
    const QString colour = co_await measuring;
    // The page may have closed or moved to another poster during the two waits.
    if (self && self->m_source == source)
        self->setColour(colour);
}

} // namespace vokarin
