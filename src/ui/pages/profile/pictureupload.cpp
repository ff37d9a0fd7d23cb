#include "ui/pages/profile/pictureupload.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>

namespace vokarin {

namespace {

PreparedPicture failed(const QString &path, const QString &why)
{
    PreparedPicture picture;
    picture.fileName = QFileInfo(path).fileName();
    picture.error = why;
    return picture;
}

// A JPEG cut short still decodes, with grey where the data ended; the end
// marker is the only sign that all of it is there.
bool jpegComplete(const QByteArray &data)
{
    QByteArray tail = data.right(64);
    while (!tail.isEmpty() && (tail.back() == '\0' || tail.back() == '\n' || tail.back() == '\r'))
        tail.chop(1);
    return tail.endsWith(QByteArrayLiteral("\xFF\xD9"));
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
    if (!size.isValid() || size.isEmpty())
        return failed(path, QStringLiteral("%1: the picture has no size").arg(path));
    if (qint64(size.width()) * size.height() > maxDecodedPixels)
        return failed(path, QStringLiteral("%1: %2 × %3 pixels is too large to decode")
                                .arg(path)
                                .arg(size.width())
                                .arg(size.height()));
    if (format == "jpeg" && !jpegComplete(picture.data))
        return failed(path, QStringLiteral("%1: the JPEG data is cut short").arg(path));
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

} // namespace vokarin
