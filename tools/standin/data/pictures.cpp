/*
 * Paints each picture on first request and serves the encoded bytes from m_cache after that. The
 * painting methods share one course: look up a key made of the kind and the id or username, fill
 * the image with a background, add shapes or stripes where the kind has them, write the text, then
 * encode and store. The key is all that decides a hit, so a title or hue changed later does not
 * show in a picture already made. The cache has no lock, so calls on one object must not overlap.
 */
#include "pictures.h"

#include "catalogue.h"
#include "people.h"
#include "rng.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace standin {

namespace {

QByteArray encode(const QImage &image, const char *format, int quality = 85)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // For PNG, which is lossless, the quality affects only the compression.
    image.save(&buffer, format, quality);
    return bytes;
}

// Base colour of an anime's pictures: its hue, or nearly white / nearly black
// for the few whose tone says so (edge cases of the average colour).
QColor baseColour(const Anime &a, int shift = 0)
{
    // The remainder keeps the hue within the 0..359 that fromHsv() takes: hue 350 with shift 20
    // gives 10. The sum must not be negative.
    if (a.tone == 1)
        return QColor::fromHsv((a.hue + shift) % 360, 20, 250);
    if (a.tone == 2)
        return QColor::fromHsv((a.hue + shift) % 360, 60, 25);
    return QColor::fromHsv((a.hue + shift) % 360, 170, 215);
}

void paintShapes(QPainter &p, const QRect &area, const QColor &base, Rng &rng, int count)
{
    p.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        // Adding 360 before the remainder keeps the hue positive: 10 - 40 becomes 330. The other
        // limits matter for the extreme tones: a saturation of 20 less 30 stops at 0, and a value
        // of 25 less 60 does too.
        QColor c = QColor::fromHsv((base.hsvHue() + rng.range(-40, 40) + 360) % 360,
                                   qMax(0, base.hsvSaturation() - 30),
                                   qBound(0, base.value() + rng.range(-60, 40), 255));
        c.setAlpha(rng.range(60, 160));
        p.setBrush(c);
        const int size = rng.range(area.width() / 8, area.width() / 2);
        // The centre falls inside the area, so up to about half of a shape may hang over an edge.
        // The area's own x and y are not added, so it has to start at 0,0.
        const QRect r(rng.range(-size / 2, area.width() - size / 2),
                      rng.range(-size / 2, area.height() - size / 2), size, size);
        if (rng.chance(0.5))
            p.drawEllipse(r);
        else {
            // The square is drawn around the origin, moved to its centre, so that it turns on the
            // spot. restore() undoes this before the next shape. Angles stop at 89 because a
            // square looks the same after 90.
            p.save();
            p.translate(r.center());
            p.rotate(rng.range(0, 89));
            p.drawRoundedRect(QRect(-size / 2, -size / 2, size, size), size / 8.0, size / 8.0);
            p.restore();
        }
    }
}

QColor textColour(const QColor &background)
{
    // Lightness runs from 0 to 255. Callers pass the shade that lies behind their text, not the
    // plain base colour.
    return background.lightness() > 170 ? QColor(20, 20, 20) : Qt::white;
}

} // namespace

Pictures::Pictures(const QString &fontFile)
{
    // Returns -1 on failure; m_family then stays empty and QFont falls back to the default font.
    // Qt's font database needs a QGuiApplication to exist first.
    const int id = QFontDatabase::addApplicationFont(fontFile);
    if (id >= 0) {
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty())
            m_family = families.first();
    }
}

QByteArray Pictures::poster(const Anime &a)
{
    const QString key = QStringLiteral("poster/%1").arg(a.id);
    if (auto it = m_cache.constFind(key); it != m_cache.cend())
        return *it;
    QImage image(300, 400, QImage::Format_RGB32);
    const QColor base = baseColour(a);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, image.height());
    g.setColorAt(0, base.lighter(115));
    // A nearly black base is darkened less: its value of 25 drops to about 22 here, where 170
    // would take it to about 14.
    g.setColorAt(1, base.darker(a.tone == 2 ? 110 : 170));
    // A new QImage holds undefined pixels, so the background has to cover all of it.
    p.fillRect(image.rect(), g);
    // The first key differs by kind (30 here, 31 for horizontal posters, 32 for episodes), so one
    // anime's pictures do not share a layout.
    Rng rng = Rng::of({30, quint64(a.id)});
    paintShapes(p, image.rect(), base, rng, 7);

    QFont font(m_family);
    font.setBold(true);
    font.setPixelSize(26);
    p.setFont(font);
    p.setPen(textColour(base.darker(150)));
    // Bottom alignment makes a long title grow upwards from y 380.
    p.drawText(QRect(18, 210, 264, 170), Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap,
               a.russian.value_or(a.romaji));
    font.setPixelSize(14);
    font.setBold(false);
    p.setFont(font);
    // The label sits on the light end of the gradient, so its colour is chosen anew: on a nearly
    // white poster it is dark while the title is white.
    p.setPen(textColour(base.lighter(115)));
    p.drawText(QRect(18, 14, 264, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("#%1 · %2").arg(a.id).arg(a.kind.toUpper()));
    p.end();
    return m_cache[key] = encode(image, "JPG");
}

QByteArray Pictures::horizontalPoster(const Anime &a)
{
    const QString key = QStringLiteral("hposter/%1").arg(a.id);
    if (auto it = m_cache.constFind(key); it != m_cache.cend())
        return *it;
    QImage image(640, 360, QImage::Format_RGB32);
    const QColor base = baseColour(a, 20);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, image.width(), image.height());
    g.setColorAt(0, base.darker(160));
    g.setColorAt(1, base.lighter(110));
    p.fillRect(image.rect(), g);
    Rng rng = Rng::of({31, quint64(a.id)});
    paintShapes(p, image.rect(), base, rng, 9);
    QFont font(m_family);
    font.setBold(true);
    font.setPixelSize(34);
    p.setFont(font);
    // Even the nearly white tone falls from 250 to about 156 here, so the title comes out white.
    p.setPen(textColour(base.darker(160)));
    p.drawText(QRect(28, 150, 420, 180), Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap,
               a.russian.value_or(a.romaji));
    p.end();
    return m_cache[key] = encode(image, "JPG");
}

QByteArray Pictures::episode(const Anime &a, int number)
{
    const QString key = QStringLiteral("episode/%1/%2").arg(a.id).arg(number);
    if (auto it = m_cache.constFind(key); it != m_cache.cend())
        return *it;
    QImage image(320, 180, QImage::Format_RGB32);
    // Each episode moves the hue on by 23: an anime with hue 100 gets 123, then 146.
    const QColor base = baseColour(a, number * 23);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, image.height());
    g.setColorAt(0, base);
    g.setColorAt(1, base.darker(180));
    p.fillRect(image.rect(), g);
    Rng rng = Rng::of({32, quint64(a.id), quint64(number)});
    paintShapes(p, image.rect(), base, rng, 4);
    QFont font(m_family);
    font.setBold(true);
    font.setPixelSize(30);
    p.setFont(font);
    // darker(130) is close to the middle of the gradient, where the text stands; a nearly white
    // tone stays light enough there for dark text.
    p.setPen(textColour(base.darker(130)));
    p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Эпизод %1").arg(number));
    p.end();
    return m_cache[key] = encode(image, "JPG", 80);
}

QByteArray Pictures::avatar(const User &u)
{
    const QString key = QStringLiteral("avatar/") + u.username;
    if (auto it = m_cache.constFind(key); it != m_cache.cend())
        return *it;
    QImage image(250, 250, QImage::Format_ARGB32_Premultiplied);
    const QColor base = QColor::fromHsv(u.hue, 150, 200);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 250, 250);
    g.setColorAt(0, base.lighter(120));
    g.setColorAt(1, base.darker(150));
    p.fillRect(image.rect(), g);
    QFont font(m_family);
    font.setBold(true);
    font.setPixelSize(110);
    p.setFont(font);
    p.setPen(Qt::white);
    // "neko-chan" gives "NE"; a one-letter name gives just that letter.
    QString initials = u.username.left(2).toUpper();
    p.drawText(image.rect(), Qt::AlignCenter, initials);
    p.end();
    return m_cache[key] = encode(image, "PNG");
}

QByteArray Pictures::banner(const User &u)
{
    const QString key = QStringLiteral("banner/") + u.username;
    if (auto it = m_cache.constFind(key); it != m_cache.cend())
        return *it;
    QImage image(1200, 300, QImage::Format_RGB32);
    // Half a turn from the avatar's hue: 200 there is 20 here.
    const QColor base = QColor::fromHsv((u.hue + 180) % 360, 140, 170);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(image.rect(), base.darker(140));
    p.setPen(Qt::NoPen);
    // Stripes lean 200 to the right on the way up, so some must start left of the image: with i =
    // -2 the foot is at -180 but the top spans 20 to 80. They are 60 wide and 90 apart, so they do
    // not overlap.
    for (int i = -4; i < 16; ++i) {
        QColor c = QColor::fromHsv((base.hsvHue() + i * 9 + 360) % 360, 150, 200);
        c.setAlpha(110);
        p.setBrush(c);
        QPainterPath stripe;
        stripe.moveTo(i * 90, 300);
        stripe.lineTo(i * 90 + 60, 300);
        stripe.lineTo(i * 90 + 260, 0);
        stripe.lineTo(i * 90 + 200, 0);
        stripe.closeSubpath();
        p.drawPath(stripe);
    }
    QFont font(m_family);
    font.setBold(true);
    font.setPixelSize(40);
    p.setFont(font);
    p.setPen(Qt::white);
    // The box leaves a margin of 40 on the right and 20 below.
    p.drawText(QRect(0, 0, 1160, 280), Qt::AlignRight | Qt::AlignBottom, QLatin1Char('@') + u.username);
    p.end();
    return m_cache[key] = encode(image, "JPG");
}

} // namespace standin
