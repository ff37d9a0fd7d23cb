/*
 * Cuts a multipart/form-data body into its parts in one forward scan over the bytes. The boundary
 * comes from the content type, then each turn of the loop reads one part's headers and data and
 * stops at the next delimiter. Parts are handed back only once the closing delimiter is reached,
 * so a body that breaks off yields nullopt and not the parts read so far.
 */
#include "multipart.h"

#include <QRegularExpression>

namespace standin {

namespace {

QString dispositionValue(const QByteArray &disposition, const QString &key)
{
    // The key must follow the start of the text or a semicolon, so a lookup of name does not hit
    // the tail of filename="a.png".
    const QRegularExpression quoted(QStringLiteral("(?:^|;)\\s*%1=\"([^\"]*)\"").arg(key));
    const QString text = QString::fromUtf8(disposition);
    if (auto m = quoted.match(text); m.hasMatch())
        return m.captured(1);
    const QRegularExpression bare(QStringLiteral("(?:^|;)\\s*%1=([^;\\s]*)").arg(key));
    if (auto m = bare.match(text); m.hasMatch())
        return m.captured(1);
    return {};
}

} // namespace

std::optional<QList<FormPart>> parseMultipart(const QByteArray &contentType, const QByteArray &body)
{
    if (!contentType.toLower().startsWith("multipart/form-data"))
        return std::nullopt;
    QByteArray boundary;
    for (const QByteArray &piece : contentType.split(';')) {
        const QByteArray p = piece.trimmed();
        if (p.toLower().startsWith("boundary=")) {
            // Taken from p and not from its lower-cased copy, because the boundary is compared
            // with the body byte for byte, case included.
            boundary = p.mid(9);
            if (boundary.size() >= 2 && boundary.startsWith('"') && boundary.endsWith('"'))
                boundary = boundary.mid(1).chopped(1);
        }
    }
    if (boundary.isEmpty())
        return std::nullopt;

    const QByteArray delimiter = "--" + boundary;
    qsizetype pos = body.indexOf(delimiter);
    if (pos < 0)
        return std::nullopt;
    QList<FormPart> parts;
    while (true) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--")
            return parts; // closing delimiter
        if (body.mid(pos, 2) != "\r\n")
            return std::nullopt;
        pos += 2;
        const qsizetype headerEnd = body.indexOf("\r\n\r\n", pos);
        if (headerEnd < 0)
            return std::nullopt;
        FormPart part;
        for (const QByteArray &line : body.mid(pos, headerEnd - pos).split('\n')) {
            const QByteArray l = line.trimmed();
            const qsizetype colon = l.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = l.left(colon).trimmed().toLower();
            const QByteArray value = l.mid(colon + 1).trimmed();
            if (name == "content-disposition") {
                part.name = dispositionValue(value, QStringLiteral("name"));
                part.fileName = dispositionValue(value, QStringLiteral("filename"));
            } else if (name == "content-type") {
                part.contentType = value;
            }
        }
        const qsizetype dataStart = headerEnd + 4;
        // The CRLF before a delimiter belongs to the delimiter, so data that ends in its own line
        // break keeps it.
        const qsizetype next = body.indexOf("\r\n" + delimiter, dataStart);
        if (next < 0)
            return std::nullopt;
        part.data = body.mid(dataStart, next - dataStart);
        parts.append(part);
        // Skips only that CRLF: pos has to stand on the delimiter, since the next turn begins by
        // stepping over it.
        pos = next + 2;
    }
}

} // namespace standin
