/*
 * Turns JSON values into indented text and reads such text back. For writing, toCacheJson starts
 * writeValue at depth 0, which calls itself for nested arrays and objects and hands strings and
 * numbers to writers of their own. They all append to one output string, so the order of calls is
 * the order of the text. For reading, parseCacheJson relies on QJsonDocument and makes a second
 * attempt for values that are neither array nor object.
 */
#include "cachejson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cmath>

namespace vokarin {

namespace {

void indent(QString &out, int depth) {
    out.append(QString(depth * 2, QLatin1Char(' ')));
}

void writeHex(QString &out, char16_t unit) {
    static const char digits[] = "0123456789abcdef";
    out += QLatin1String("\\u");
    for (int shift = 12; shift >= 0; shift -= 4)
        out += QLatin1Char(digits[(unit >> shift) & 0xf]);
}

// Copies runs of plain characters in one go instead of one by one; plainFrom is where the run not
// yet copied starts. For a, newline, b: the newline at 1 flushes "a", writes \n and sets plainFrom
// to 2, and the last flush adds "b".
void writeString(QString &out, const QString &text) {
    out += QLatin1Char('"');
    const qsizetype n = text.size();
    qsizetype plainFrom = 0;
    auto flush = [&](qsizetype upTo) {
        // Two escapes side by side, or one at the very start, leave no run to copy.
        if (upTo > plainFrom)
            out += QStringView(text).mid(plainFrom, upTo - plainFrom);
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text.at(i).unicode();
        const char *escape = nullptr;
        switch (u) {
        case u'"':
            escape = "\\\"";
            break;
        case u'\\':
            escape = "\\\\";
            break;
        case u'\b':
            escape = "\\b";
            break;
        case u'\f':
            escape = "\\f";
            break;
        case u'\n':
            escape = "\\n";
            break;
        case u'\r':
            escape = "\\r";
            break;
        case u'\t':
            escape = "\\t";
            break;
        default:
            break;
        }
        if (escape) {
            flush(i);
            out += QLatin1String(escape);
            plainFrom = i + 1;
        } else if (u < 0x20) {
            // JSON forbids raw control characters in strings; those without a short escape get the
            // hex form.
            flush(i);
            writeHex(out, u);
            plainFrom = i + 1;
        } else if (QChar::isHighSurrogate(u) && i + 1 < n &&
                   QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            ++i; // a whole pair stays as it is
        } else if (QChar::isSurrogate(u)) {
            // A lone half cannot be encoded as UTF-8: keep it as an escape.
            flush(i);
            writeHex(out, u);
            plainFrom = i + 1;
        }
    }
    // Writes what follows the last escape, or the whole text when nothing needed one.
    flush(n);
    out += QLatin1Char('"');
}

void writeNumber(QString &out, const QJsonValue &value) {
    const double d = value.toDouble();
    // JSON has no form for infinity or NaN.
    if (!std::isfinite(d)) {
        out += QLatin1String("null");
        return;
    }
    // Whole numbers keep every digit (ids beyond 2^53 included).
    const qint64 whole = value.toInteger(0);
    // toInteger gives back its argument when the number is not a whole qint64, so two different
    // defaults tell the cases apart. 2.5 yields 0 and then 1 and goes to the branch below; 7
    // yields 7 twice, and a real 0 yields 0 twice.
    if (whole == value.toInteger(1))
        out += QString::number(whole);
    else
        out += QString::number(d, 'g', QLocale::FloatingPointShortest);
}

// `depth` is the level of the value itself: children are indented one level deeper and the closing
// bracket returns to `depth`. The opening text gets no indent here, because the caller has already
// written the indent or the key before it.
void writeValue(QString &out, const QJsonValue &value, int depth) {
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out += QLatin1String("null");
        return;
    case QJsonValue::Bool:
        out += value.toBool() ? QLatin1String("true") : QLatin1String("false");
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
            out += QLatin1String("[]");
            return;
        }
        out += QLatin1String("[\n");
        for (qsizetype i = 0; i < array.size(); ++i) {
            indent(out, depth + 1);
            writeValue(out, array.at(i), depth + 1);
            out += i + 1 < array.size() ? QLatin1String(",\n") : QLatin1String("\n");
        }
        indent(out, depth);
        out += QLatin1Char(']');
        return;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        if (object.isEmpty()) {
            out += QLatin1String("{}");
            return;
        }
        out += QLatin1String("{\n");
        // Counts down to leave out the comma after the last member: with two members it drops to 1
        // (comma), then to 0 (newline only).
        qsizetype left = object.size();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            indent(out, depth + 1);
            writeString(out, it.key());
            out += QLatin1String(": ");
            writeValue(out, it.value(), depth + 1);
            out += --left > 0 ? QLatin1String(",\n") : QLatin1String("\n");
        }
        indent(out, depth);
        out += QLatin1Char('}');
        return;
    }
    }
}

} // namespace

QString toCacheJson(const QJsonValue &value) {
    QString out;
    writeValue(out, value, 0);
    return out;
}

std::optional<QJsonValue> parseCacheJson(const QString &text, QString *error) {
    const QByteArray utf8 = text.toUtf8();
    QJsonParseError problem;
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &problem);
    if (problem.error == QJsonParseError::NoError)
        return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());

    // QJsonDocument reads only arrays and objects at the top level; a lone
    // value is read as the single element of an array.
    const QByteArray trimmed = utf8.trimmed();
    // Text that opens like an array or object is broken in itself, so wrapping could not help.
    if (!trimmed.startsWith('[') && !trimmed.startsWith('{')) {
        QJsonParseError wrappedProblem;
        const QJsonDocument wrapped = QJsonDocument::fromJson('[' + utf8 + ']', &wrappedProblem);
        // The size check refuses what only becomes valid through the brackets: "1, 2" would give
        // two elements and empty text none.
        if (wrappedProblem.error == QJsonParseError::NoError && wrapped.array().size() == 1)
            return wrapped.array().at(0);
    }
    // Reports the first attempt's problem, since offsets in the wrapped text are shifted by the
    // added bracket. The offset counts UTF-8 bytes, not QString characters.
    if (error)
        *error = QStringLiteral("%1 at offset %2").arg(problem.errorString()).arg(problem.offset);
    return std::nullopt;
}

} // namespace vokarin
