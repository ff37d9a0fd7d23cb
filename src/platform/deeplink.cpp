/*
 * Reads deep links as leniently as a browser does and prepares argument lists for printing.
 * parseDeepLink() cleans and escapes the raw text before QUrl sees it, and deepLinkFromArguments()
 * uses it to decide whether a start carried a link. Query names and values go through
 * formDecoded() both when a parameter is looked up and when a token name is recognised, so the two
 * agree on what an item is called. The functions keep no state between calls.
 */
#include "platform/deeplink.h"

#include <QUrl>

namespace vokarin {

namespace {

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool isTabOrNewline(QChar c)
{
    return c == u'\t' || c == u'\n' || c == u'\r';
}

// One part of a form-encoded query ("a+b%2B" is "a b+"), as a browser reads it.
QString formDecoded(QStringView part)
{
    QString text = part.toString();
    text.remove(u'\t').remove(u'\n').remove(u'\r');
    // Must come before the percent decoding, or the "+" that "%2B" yields would turn into a space
    // as well.
    text.replace(u'+', u' ');
    return QUrl::fromPercentEncoding(text.toUtf8());
}

bool isSessionToken(QStringView name)
{
    const QString decoded = formDecoded(name);
    return decoded == QLatin1String("access") || decoded == QLatin1String("refresh");
}

} // namespace

QUrl parseDeepLink(const QString &text)
{
    // The service builds its links for browsers, so they may carry what a
    // browser tolerates: blanks around the link, line breaks inside it, and raw
    // spaces or quotes in a token.
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Everything up to and including the space (0x20) counts as blank here, control characters
    // too. Text made only of blanks leaves an empty link.
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    QString link;
    link.reserve(end - begin);
    for (qsizetype i = begin; i < end; ++i)
        if (!isTabOrNewline(text.at(i)))
            link += text.at(i);

    // Scheme and host stay as written: a browser refuses a space in a host too.
    qsizetype rest = link.indexOf(u':');
    // Without a colon there is no scheme, so there is nothing to escape after it;
    // deepLinkFromArguments() refuses such a result.
    if (rest < 0)
        return QUrl(link, QUrl::StrictMode);
    ++rest;
    if (QStringView(link).mid(rest).startsWith(u"//")) {
        rest += 2;
        while (rest < link.size() && !QStringView(u"/?#").contains(link.at(rest)))
            ++rest;
    }
    QString escaped = link.left(rest);
    escaped.reserve(link.size() + 16);
    for (qsizetype i = rest; i < link.size(); ++i) {
        const QChar c = link.at(i);
        // A "%" is kept only when two hex digits follow: "%41" stays, while "100%" becomes
        // "100%25".
        const bool loneEscape =
            c == u'%' && !(i + 2 < link.size() && isHexDigit(link.at(i + 1)) && isHexDigit(link.at(i + 2)));
        // Each of these becomes a two-digit upper-case escape, so "|" turns into "%7C". "#" and
        // characters beyond ASCII are left to QUrl.
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f || QStringView(u"\"<>\\^`{|}").contains(c) ||
            loneEscape)
            escaped += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            escaped += c;
    }
    return QUrl(escaped, QUrl::StrictMode);
}

std::optional<QString> deepLinkFromArguments(const QStringList &arguments, const QString &scheme)
{
    // The program path and one argument, no more: a link among other arguments is not looked for.
    if (arguments.size() != 2)
        return std::nullopt;
    const QString &candidate = arguments.at(1);
    const QUrl url = parseDeepLink(candidate);
    if (!url.isValid() || url.scheme().isEmpty() || url.isRelative())
        return std::nullopt;
    if (url.scheme().compare(scheme, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return candidate;
}

QString deepLinkParameter(const QUrl &link, const QString &name)
{
    // Splitting must happen on the encoded text: in "a=x%26y" the "%26" belongs to the value,
    // which decodes to "x&y" only afterwards.
    const QString query = link.query(QUrl::FullyEncoded);
    for (const QStringView item : QStringView(query).split(u'&')) {
        const qsizetype equals = item.indexOf(u'=');
        // The first match ends the search, even when its value is empty. An item without "=" is
        // all name and yields an empty text.
        if (formDecoded(item.left(equals < 0 ? item.size() : equals)) == name)
            return equals < 0 ? QString() : formDecoded(item.mid(equals + 1));
    }
    return {};
}

QString redactSessionTokens(const QString &text)
{
    // Item names are read as the link's reader reads them ("acc%65ss" is
    // "access"), so that no spelling of a token slips into a log.
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i++);
        out += c;
        if (c != u'?' && c != u'&')
            continue;
        qsizetype equals = i;
        while (equals < n && !QStringView(u"=&#").contains(text.at(equals)))
            ++equals;
        // Other items are not skipped: i still points at the name, so the loop copies it and meets
        // the next "&" itself.
        if (equals == n || text.at(equals) != u'=' || !isSessionToken(QStringView(text).mid(i, equals - i)))
            continue;
        qsizetype end = equals + 1;
        while (end < n && text.at(end) != u'&' && text.at(end) != u'#')
            ++end;
        out += QStringView(text).mid(i, equals + 1 - i);
        out += QLatin1String("[hidden]");
        // The separator is left for the loop, which copies it and so starts on the next item:
        // "?access=abc&b=1" becomes "?access=[hidden]&b=1".
        i = end;
    }
    return out;
}

static QString quoted(const QString &s)
{
    QString out;
    out.reserve(s.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u{%1}").arg(c.unicode(), 0, 16);
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString formatArgumentList(const QStringList &arguments)
{
    QStringList items;
    items.reserve(arguments.size());
    for (const QString &a : arguments)
        items << quoted(redactSessionTokens(a));
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace vokarin
