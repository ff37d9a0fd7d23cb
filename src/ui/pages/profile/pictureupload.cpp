#include "ui/pages/profile/pictureupload.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>

#include <algorithm>

namespace vokarin {

namespace {

PreparedPicture failed(const QString &path, const QString &why)
{
    PreparedPicture picture;
    picture.fileName = QFileInfo(path).fileName();
    picture.error = why;
    return picture;
}

// A JPEG cut short still decodes, grey where its data ended. A whole one has
// an end marker after its first scan began (the scan's coded data holds no
// FF D9 of its own); whatever a phone puts after that marker (its trailer, a
// second picture, a short video) is not the picture's and does not matter.
bool jpegComplete(const QByteArray &data)
{
    qsizetype at = 2; // past the start marker
    while (at + 4 <= data.size()) {
        if (uchar(data[at]) != 0xFF)
            return false;
        const uchar marker = uchar(data[at + 1]);
        if (marker == 0xFF) { // fill
            ++at;
            continue;
        }
        if (marker == 0xDA) // the first scan
            return data.indexOf(QByteArrayView("\xFF\xD9"), at) >= 0;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // no length of their own
            at += 2;
            continue;
        }
        const int length = (uchar(data[at + 2]) << 8) | uchar(data[at + 3]);
        if (length < 2)
            return false;
        at += 2 + length;
    }
    return false;
}

} // namespace

PreparedPicture preparePicture(const QString &path, const QString &kind)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed(path, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    PreparedPicture picture;
    picture.fileName = QFileInfo(path).fileName();
    picture.data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return failed(path, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    if (picture.data.isEmpty())
        return failed(path, QStringLiteral("%1 is empty").arg(path));

    // What the file holds decides, not its name: a text named .png is no picture.
    const QMimeType type = QMimeDatabase().mimeTypeForFileNameAndData(path, picture.data);
    QBuffer buffer(&picture.data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    if (format.isEmpty() || !type.name().startsWith(QLatin1String("image/")))
        return failed(path, QStringLiteral("%1 is not a picture").arg(path));
    picture.contentType = type.name();

    if (format == "gif" || kind == QLatin1String("banner"))
        return picture;

    const QSize size = reader.size();
    if (size.isValid() && size.isEmpty())
        return failed(path, QStringLiteral("%1: the picture has no size").arg(path));
    if (format == "jpeg" && !jpegComplete(picture.data))
        return failed(path, QStringLiteral("%1: the JPEG data is cut short").arg(path));
    // Straight to the avatar's size: a format that can (JPEG, SVG) never
    // makes the full picture, which for a large photo takes hundreds of MB.
    // Others are decoded whole first, within Qt's allocation limit, which
    // refuses a file that only claims a huge size.
    reader.setScaledSize(QSize(avatarSide, avatarSide));
    QImage decoded;
    if (!reader.read(&decoded) || decoded.isNull())
        return failed(path, QStringLiteral("%1 cannot be decoded: %2").arg(path, reader.errorString()));

    // Stretched, as a square avatar is cut from whatever shape was chosen.
    QImage square(avatarSide, avatarSide, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    {
        QPainter painter(&square);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, avatarSide, avatarSide), decoded);
    }
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!square.save(&out, "PNG"))
        return failed(path, QStringLiteral("%1: the scaled picture cannot be encoded").arg(path));
    picture.data = png;
    picture.contentType = QStringLiteral("image/png");
    picture.fileName = QFileInfo(path).completeBaseName() + QStringLiteral(".png");
    return picture;
}

QString dataAddress(const PreparedPicture &picture)
{
    return QStringLiteral("data:") + picture.contentType + QStringLiteral(";base64,") +
           QString::fromLatin1(picture.data.toBase64());
}

QStringList pictureFilters(const QString &kind)
{
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    // The usual ones first, then whatever else the installed plugins read.
    QList<QByteArray> suffixes{"png", "jpg", "jpeg", "webp"};
    if (kind != QLatin1String("banner")) {
        suffixes << QByteArray("gif") << QByteArray("bmp");
        QList<QByteArray> others = readable;
        std::sort(others.begin(), others.end());
        for (const QByteArray &other : std::as_const(others))
            if (!suffixes.contains(other))
                suffixes << other;
    }
    QStringList patterns;
    for (const QByteArray &suffix : std::as_const(suffixes))
        if (readable.contains(suffix))
            patterns << QStringLiteral("*.") + QString::fromLatin1(suffix);
    return {QStringLiteral("Изображения (%1)").arg(patterns.join(QLatin1Char(' ')))};
}

} // namespace vokarin
