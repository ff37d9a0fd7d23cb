/*
 * Turns JSON values into indented UTF-8 text and reads such text back, lone top-level values
 * included. Writing is one recursive walk in which every helper appends to the same output buffer,
 * so text already in it must stay untouched. A container passes each child a depth one greater
 * than its own, and that depth alone decides the indentation. Reading tries the bytes as they are
 * and, for a lone value, once more inside an added pair of brackets.
 */
#include "services/cache/cachejson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace vokarin {

namespace {

// The longest form one UTF-16 unit takes in the output: "\uXXXX".
constexpr qsizetype maxBytesPerUnit = 6;

void indent(QByteArray &out, int depth)
{
    out.append(qsizetype(depth) * 2, ' ');
}

char *writeHex(char *to, char16_t unit)
{
    static const char digits[] = "0123456789abcdef";
    *to++ = '\\';
    *to++ = 'u';
    for (int shift = 12; shift >= 0; shift -= 4)
        *to++ = digits[(unit >> shift) & 0xf];
    return to;
}

// Escapes and encodes in one pass straight into the output, so that no text
// of the file's size is ever built in UTF-16 and converted afterwards.
void writeString(QByteArray &out, QStringView text)
{
    const qsizetype start = out.size();
    // Reserves the worst case up front, two quotes plus six bytes per unit, because the loop
    // writes through a raw pointer. A longer escape form would need a larger maxBytesPerUnit.
    out.resize(start + 2 + text.size() * maxBytesPerUnit);
    // Taken only after the resize, which may move the buffer.
    char *to = out.data() + start;
    *to++ = '"';
    const char16_t *from = text.utf16();
    const char16_t *const end = from + text.size();
    while (from < end) {
        const char16_t u = *from++;
        if (u < 0x80) {
            switch (u) {
            case u'"':
                *to++ = '\\';
                *to++ = '"';
                break;
            case u'\\':
                *to++ = '\\';
                *to++ = '\\';
                break;
            case u'\b':
                *to++ = '\\';
                *to++ = 'b';
                break;
            case u'\f':
                *to++ = '\\';
                *to++ = 'f';
                break;
            case u'\n':
                *to++ = '\\';
                *to++ = 'n';
                break;
            case u'\r':
                *to++ = '\\';
                *to++ = 'r';
                break;
            case u'\t':
                *to++ = '\\';
                *to++ = 't';
                break;
            default:
                // The remaining control characters have no short escape, and JSON forbids them raw
                // inside a string.
                if (u < 0x20)
                    to = writeHex(to, u);
                else
                    *to++ = char(u);
            }
        } else if (u < 0x800) {
            *to++ = char(0xc0 | (u >> 6));
            *to++ = char(0x80 | (u & 0x3f));
        } else if (QChar::isHighSurrogate(u) && from < end && QChar::isLowSurrogate(*from)) {
            // Consumes the second half too, so two units become four bytes: D83D DE00 is U+1F600
            // and gives F0 9F 98 80.
            const char32_t c = QChar::surrogateToUcs4(u, *from++);
            *to++ = char(0xf0 | (c >> 18));
            *to++ = char(0x80 | ((c >> 12) & 0x3f));
            *to++ = char(0x80 | ((c >> 6) & 0x3f));
            *to++ = char(0x80 | (c & 0x3f));
        } else if (QChar::isSurrogate(u)) {
            // A lone half cannot be encoded as UTF-8: keep it as an escape.
            to = writeHex(to, u);
        } else {
            *to++ = char(0xe0 | (u >> 12));
            *to++ = char(0x80 | ((u >> 6) & 0x3f));
            *to++ = char(0x80 | (u & 0x3f));
        }
    }
    *to++ = '"';
    // Cuts off the unused reserve: "ab" reserves 14 bytes and keeps 4.
    out.truncate(to - out.constData());
}

void writeNumber(QByteArray &out, const QJsonValue &value)
{
    const double d = value.toDouble();
    // JSON has no form for NaN or infinity.
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    // Whole numbers keep every digit (ids beyond 2^53 included).
    const qint64 whole = value.toInteger(0);
    // toInteger returns its default when the number is not a whole qint64, so two different
    // defaults expose that case: 1.5 gives 0 and 1, while 7 gives 7 twice.
    if (whole == value.toInteger(1))
        out += QByteArray::number(whole);
    else
        out += QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
}

// The depth belongs to the line the value starts on. The caller has already indented that line, so
// only children and the closing bracket are indented here.
void writeValue(QByteArray &out, const QJsonValue &value, int depth)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out += "null";
        return;
    case QJsonValue::Bool:
        out += value.toBool() ? "true" : "false";
        return;
    case QJsonValue::Double:
        writeNumber(out, value);
        return;
    case QJsonValue::String:
        writeString(out, value.toString());
        return;
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        if (array.isEmpty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        for (qsizetype i = 0; i < array.size(); ++i) {
            indent(out, depth + 1);
            writeValue(out, array.at(i), depth + 1);
            out += i + 1 < array.size() ? ",\n" : "\n";
        }
        indent(out, depth);
        out += ']';
        return;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        if (object.isEmpty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        qsizetype left = object.size();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            indent(out, depth + 1);
            writeString(out, it.key());
            out += ": ";
            writeValue(out, it.value(), depth + 1);
            // The count reaches 0 at the last member, which must not be followed by a comma.
            out += --left > 0 ? ",\n" : "\n";
        }
        indent(out, depth);
        out += '}';
        return;
    }
    }
}

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

QByteArray toCacheJson(const QJsonValue &value)
{
    QByteArray out;
    writeValue(out, value, 0);
    return out;
}

std::optional<QJsonValue> parseCacheJson(const QByteArray &utf8, QString *error)
{
    QJsonParseError problem;
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &problem);
    if (problem.error == QJsonParseError::NoError)
        return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());

    // QJsonDocument reads only arrays and objects at the top level; a lone
    // value is read as the single element of an array.
    const auto first = std::find_if_not(utf8.cbegin(), utf8.cend(), isJsonSpace);
    // Blank input is not wrapped, and neither is a broken array or object, which brackets could
    // not mend.
    if (first != utf8.cend() && *first != '[' && *first != '{') {
        QJsonParseError wrappedProblem;
        // The size check refuses input that is valid only as a list: "1,2" becomes [1,2] with two
        // elements.
        const QJsonDocument wrapped = QJsonDocument::fromJson('[' + utf8 + ']', &wrappedProblem);
        if (wrappedProblem.error == QJsonParseError::NoError && wrapped.array().size() == 1)
            return wrapped.array().at(0);
    }
    // Reports the first parse, whose offset counts in the caller's bytes and not in the wrapped
    // copy.
    if (error)
        *error = QStringLiteral("%1 at offset %2").arg(problem.errorString()).arg(problem.offset);
    return std::nullopt;
}

} // namespace vokarin
